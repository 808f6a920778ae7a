#!/usr/bin/env bash
# Builds the Debian packages from a fresh release build (cmake --workflow
# --preset package) and checks them as a user's machine would meet them:
# the files they list, their control fields, lintian, and the programs and
# the library unpacked into a scratch root and used from there.
#
# Needs dpkg-dev (dpkg-deb, dpkg-shlibdeps, dpkg-parsechangelog), lintian,
# groff and readelf (binutils).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
rm -rf "$build"
cmake --workflow --preset package

# The version is the project's one number, as the build took it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "check-package: no project version in $build/CMakeCache.txt" >&2; exit 1; }
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
programs=$build/numcon_${version}_${arch}.deb
dev=$build/librtsup-dev_${version}_${arch}.deb
fail() { echo "check-package: $*" >&2; exit 1; }

# Every file a package must hold.
expect_contents() {
  local deb=$1; shift
  local listing
  listing=$(dpkg-deb --contents "$deb" | awk '{print $NF}')
  for f in "$@"; do
    grep -qx "./$f" <<<"$listing" || fail "$(basename "$deb") lacks $f"
  done
}
expect_contents "$programs" \
  usr/bin/tabfun1 usr/bin/tabfun2 usr/bin/matrix4 usr/bin/tabplot \
  usr/share/man/man1/tabfun1.1.gz usr/share/man/man1/tabfun2.1.gz \
  usr/share/man/man1/matrix4.1.gz usr/share/man/man1/tabplot.1.gz \
  usr/share/doc/numcon/README.md usr/share/doc/numcon/NEWS.md usr/share/doc/numcon/copyright \
  usr/share/doc/numcon/changelog.gz usr/share/doc/numcon/docs/design.md \
  usr/share/doc/numcon/docs/porting.md usr/share/doc/numcon/docs/tabplot-example.png
expect_contents "$dev" \
  usr/include/rtsup/rtsup.h usr/include/rtsup/cp866.h usr/include/rtsup/edit_list.h \
  usr/include/rtsup/requirements.h usr/include/rtsup/soft_extended.h usr/include/rtsup/config.h \
  "usr/lib/$multiarch/librtsup.a" "usr/lib/$multiarch/pkgconfig/rtsup.pc" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupConfig.cmake" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupConfigVersion.cmake" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupTargets.cmake" \
  usr/share/man/man3/rtsup.3.gz usr/share/doc/librtsup-dev/copyright usr/share/doc/librtsup-dev/changelog.gz \
  usr/share/doc/librtsup-dev/porting.md usr/share/doc/librtsup-dev/examples/damped.cpp \
  usr/share/doc/librtsup-dev/examples/ledger.cpp

# Control fields: the names, the version, dependencies found by dpkg-shlibdeps.
[ "$(dpkg-deb --field "$programs" Package)" = numcon ] || fail "numcon: wrong package name"
[ "$(dpkg-deb --field "$programs" Version)" = "$version" ] || fail "numcon: wrong version"
dpkg-deb --field "$programs" Depends | grep -q 'libc6 (>=' || fail "numcon: no computed dependency on libc6"
[ "$(dpkg-deb --field "$dev" Package)" = librtsup-dev ] || fail "librtsup-dev: wrong package name"
# The library is for writing programs: it needs a C++20 compiler, and the
# ways of finding it are only suggested.
[ "$(dpkg-deb --field "$dev" Depends)" = "g++ (>= 4:12) | clang (>= 1:14)" ] ||
  fail "librtsup-dev: does not depend on a C++20 compiler"
dpkg-deb --field "$dev" Suggests | grep -q 'pkg-config' || fail "librtsup-dev: pkg-config not suggested"
for deb in "$programs" "$dev"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards './usr/share/doc/*/copyright' |
    grep -q 'no licence has been chosen' || fail "$(basename "$deb"): copyright file does not say so"
done

# lintian: no error and no warning, and no informational tag but those
# explained here (pedantic ones are shown):
# - hardening-no-fortify-functions on tabfun1, tabfun2 and matrix4: they are
#   compiled with -D_FORTIFY_SOURCE=2 (the build's compile commands are
#   checked below), but no call in them is one the fortified C library can
#   check: the size of each copy is either proven within its buffer when the
#   program is linked or not known at all, so no checked variant is called,
#   and lintian, which looks for such calls, finds none.
explained_info='^I: numcon: hardening-no-fortify-functions \[usr/bin/(tabfun1|tabfun2|matrix4)\]$'
lintian_out=$(lintian --fail-on error,warning --display-info --pedantic "$programs" "$dev" 2>&1) || {
  printf '%s\n' "$lintian_out" >&2
  fail "lintian found errors or warnings"
}
printf '%s\n' "$lintian_out"
unexplained=$(grep '^I: ' <<<"$lintian_out" | grep -Ev "$explained_info" || true)
[ -z "$unexplained" ] || fail "lintian's informational tags that the package check does not explain:
$unexplained"
echo "lintian: no errors or warnings, no informational tags but the explained ones"

# Both packages unpacked into a scratch root, as a user's machine would hold them.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$programs" "$root"
dpkg -x "$dev" "$root"

# Hardening, which lintian checks only in part: every file of the build was
# compiled with the fortified C library and the stack protector (which guards
# only the functions with buffers on their stack, so a program may have no
# call of its check), and each program is position-independent, its
# relocations read-only and bound at start-up.
commands=$(grep '"command"' "$build/compile_commands.json")
[ -n "$commands" ] || fail "no compile commands in $build"
if grep -v -e '-D_FORTIFY_SOURCE=2 ' <<<"$commands" | grep -q . ||
   grep -v -e '-fstack-protector-strong ' <<<"$commands" | grep -q .; then
  fail "files of the package build compiled without -D_FORTIFY_SOURCE=2 -fstack-protector-strong"
fi
for p in tabfun1 tabfun2 matrix4 tabplot; do
  exe=$root/usr/bin/$p
  readelf -hW "$exe" | grep -q 'Type: *DYN' || fail "$p is not position-independent"
  readelf -lW "$exe" | grep -q GNU_RELRO || fail "$p has no read-only relocations"
  readelf -dW "$exe" | grep -q 'BIND_NOW' || fail "$p is not bound at start-up"
done
echo "hardening: fortified and stack-protected compiles; PIE, RELRO and BIND_NOW in every program"

# The programs from there: tabfun2 through pipes, byte for byte ("Ввести" is
# 82 A2 A5 E1 E2 A8 in code page 866), and each manual page.
ask=$'\x82\xa2\xa5\xe1\xe2\xa8'
expected="$ask xn,xk,hx"$'\r\n'"$ask yn,yk,hy"$'\r\n''x    y     u'$'\r\n'
expected+='       1.000000          1.000000          1.000000'$'\r\n'
expected+='       1.000000          2.000000       -143.413200'$'\r\n'
got=$(printf '1 1 1\n1 2 1\n' | "$root/usr/bin/tabfun2" | od -An -tx1)
[ "$got" = "$(printf '%s' "$expected" | od -An -tx1)" ] || fail "tabfun2 from the package: wrong output"
for page in "$root"/usr/share/man/man*/*.gz; do
  [ -z "$(zcat "$page" | groff -k -man -ww -z 2>&1)" ] || fail "$(basename "$page") has groff warnings"
done
echo "tabfun2 from the package: as expected"

# The documents: every relative link holds in the installed tree, and each
# package's changelog is this release's, made from NEWS.md.
mapfile -t documents < <(find "$root/usr/share/doc" -name '*.md')
cmake "-DDOCS=$(IFS=';'; echo "${documents[*]}")" -P tests/install/check_links.cmake
for deb in "$programs" "$dev"; do
  package=$(dpkg-deb --field "$deb" Package)
  changelog=$root/$package.changelog
  zcat "$root/usr/share/doc/$package/changelog.gz" >"$changelog"
  [ "$(dpkg-parsechangelog -l "$changelog" -S Source)" = "$package" ] &&
    [ "$(dpkg-parsechangelog -l "$changelog" -S Version)" = "$version" ] ||
    fail "$package: the changelog is not of $package $version"
  first_item=$(sed -n '/^## /,$ { s/^- //p }' NEWS.md | head -1)
  grep -qF "  * $first_item" "$changelog" || fail "$package: the changelog lacks NEWS.md's items"
done
echo "documents: links hold, changelogs made from NEWS.md"

# The examples against the unpacked library, from a build tree of their own,
# as the install test runs them (there the expected bytes are explained).
cmake -S examples -B "$root/example" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$root/example" >/dev/null
[ "$(printf '0 1 0.5\n' | (cd "$root" && ./example/damped rows.txt) | tr -d '\r')" = \
  "$(printf 't0, t1, ht?\nrows          3  largest u       1.000000')" ] ||
  fail "damped built against the package: wrong output"
[ "$(printf '100\n3*25.5, -80, , 2*-12.25/\n' | (cd "$root" && ./example/ledger ledger.txt) |
  tr -d '\r' | tail -1)" = 'total     -28.000000  lowest      72.000000  in month          7' ] &&
  [ "$(tr -d '\r' <"$root/ledger.txt" | tail -1)" = 'closing             72.00' ] ||
  fail "ledger built against the package: wrong output"
echo "examples built against the package: as expected"

ls -l "$programs" "$dev"
