#!/usr/bin/env bash
# Builds the Debian packages from a fresh release build (cmake --workflow
# --preset package) and checks them as a user's machine would meet them:
# the files they list, their control fields, lintian, and the programs and
# the library unpacked into a scratch root and used from there.
#
# Needs dpkg-deb, dpkg-shlibdeps (dpkg-dev) and lintian.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/package
rm -rf "$build"
cmake --workflow --preset package

version=1.0.0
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
  usr/share/doc/numcon/README.md usr/share/doc/numcon/copyright usr/share/doc/numcon/changelog.gz
expect_contents "$dev" \
  usr/include/rtsup/rtsup.h usr/include/rtsup/cp866.h usr/include/rtsup/edit_list.h \
  usr/include/rtsup/soft_extended.h usr/include/rtsup/config.h \
  "usr/lib/$multiarch/librtsup.a" "usr/lib/$multiarch/pkgconfig/rtsup.pc" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupConfig.cmake" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupConfigVersion.cmake" \
  "usr/lib/$multiarch/cmake/rtsup/rtsupTargets.cmake" \
  usr/share/doc/librtsup-dev/copyright usr/share/doc/librtsup-dev/changelog.gz \
  usr/share/doc/librtsup-dev/porting.md usr/share/doc/librtsup-dev/examples/damped.cpp

# Control fields: the names, the version, dependencies found by dpkg-shlibdeps.
[ "$(dpkg-deb --field "$programs" Package)" = numcon ] || fail "numcon: wrong package name"
[ "$(dpkg-deb --field "$programs" Version)" = "$version" ] || fail "numcon: wrong version"
dpkg-deb --field "$programs" Depends | grep -q 'libc6 (>=' || fail "numcon: no computed dependency on libc6"
[ "$(dpkg-deb --field "$dev" Package)" = librtsup-dev ] || fail "librtsup-dev: wrong package name"
for deb in "$programs" "$dev"; do
  dpkg-deb --fsys-tarfile "$deb" | tar -xO --wildcards './usr/share/doc/*/copyright' |
    grep -q 'no licence has been chosen' || fail "$(basename "$deb"): copyright file does not say so"
done

# lintian: no error and no warning (informational tags are listed, not fatal).
lintian --fail-on error,warning --display-info "$programs" "$dev" || fail "lintian found errors or warnings"
echo "lintian: no errors or warnings"

# The programs from a scratch root: tabfun2 through pipes, byte for byte
# ("Ввести" is 82 A2 A5 E1 E2 A8 in code page 866), and each manual page.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$programs" "$root"
dpkg -x "$dev" "$root"
ask=$'\x82\xa2\xa5\xe1\xe2\xa8'
expected="$ask xn,xk,hx"$'\r\n'"$ask yn,yk,hy"$'\r\n''x    y     u'$'\r\n'
expected+='       1.000000          1.000000          1.000000'$'\r\n'
expected+='       1.000000          2.000000       -143.413200'$'\r\n'
got=$(printf '1 1 1\n1 2 1\n' | "$root/usr/bin/tabfun2" | od -An -tx1)
[ "$got" = "$(printf '%s' "$expected" | od -An -tx1)" ] || fail "tabfun2 from the package: wrong output"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  [ -z "$(zcat "$page" | groff -k -man -ww -z 2>&1)" ] || fail "$(basename "$page") has groff warnings"
done
echo "tabfun2 from the package: as expected"

# The example against the unpacked library, from a build tree of its own.
cmake -S examples -B "$root/example" -G Ninja -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
cmake --build "$root/example" >/dev/null
[ "$(printf '0 1 0.5\n' | (cd "$root" && ./example/damped rows.txt) | tr -d '\r')" = \
  "$(printf 't0, t1, ht?\nrows          3  largest u       1.000000')" ] ||
  fail "the example built against the package: wrong output"
echo "example built against the package: as expected"

ls -l "$programs" "$dev"
