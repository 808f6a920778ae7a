# Installs the build into a fresh prefix, runs a program from it, and builds
# and runs examples/ against it. Expected bytes are written out here.
cmake_minimum_required(VERSION 3.25)
separate_arguments(EMULATOR UNIX_COMMAND "${EMULATOR}")

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nstatus ${status}:\n${out}")
  endif()
endfunction()

# Runs `program` in WORK_DIR with `input` on standard input and checks its
# standard output (as hexadecimal, since it may hold code page 866 bytes) and
# its status. A cross build's programs run through its emulator (EMULATOR,
# blank-separated words).
function(expect_run name input expected_hex)
  file(WRITE ${WORK_DIR}/${name}.in "${input}")
  execute_process(COMMAND ${EMULATOR} ${ARGN} WORKING_DIRECTORY ${WORK_DIR}
    INPUT_FILE ${WORK_DIR}/${name}.in OUTPUT_FILE ${WORK_DIR}/${name}.out
    ERROR_VARIABLE err RESULT_VARIABLE status)
  file(READ ${WORK_DIR}/${name}.out got HEX)
  if(NOT status EQUAL 0 OR NOT got STREQUAL expected_hex)
    message(FATAL_ERROR "${name}: status ${status}, standard error:\n${err}\n"
                        "standard output (hex):\n${got}\nexpected:\n${expected_hex}")
  endif()
endfunction()

function(expect_file path expected)
  file(READ ${path} got HEX)
  string(HEX "${expected}" expected_hex)
  if(NOT got STREQUAL expected_hex)
    message(FATAL_ERROR "${path} holds (hex):\n${got}\nexpected:\n${expected_hex}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(f
    ${BINDIR}/tabfun1 ${BINDIR}/tabfun2 ${BINDIR}/matrix4 ${BINDIR}/tabplot
    ${MANDIR}/man1/tabfun1.1.gz ${MANDIR}/man1/tabfun2.1.gz ${MANDIR}/man1/matrix4.1.gz
    ${MANDIR}/man1/tabplot.1.gz ${MANDIR}/man3/rtsup.3.gz
    ${DOCDIR}/README.md ${DOCDIR}/NEWS.md ${DOCDIR}/copyright
    ${DOCDIR}/docs/design.md ${DOCDIR}/docs/porting.md ${DOCDIR}/docs/tabplot-example.png
    ${LIBDIR}/librtsup.a ${INCLUDEDIR}/rtsup/rtsup.h ${INCLUDEDIR}/rtsup/cp866.h
    ${INCLUDEDIR}/rtsup/edit_list.h ${INCLUDEDIR}/rtsup/requirements.h
    ${INCLUDEDIR}/rtsup/soft_extended.h
    ${INCLUDEDIR}/rtsup/config.h ${LIBDIR}/cmake/rtsup/rtsupConfig.cmake
    ${LIBDIR}/cmake/rtsup/rtsupConfigVersion.cmake ${LIBDIR}/pkgconfig/rtsup.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

# Every relative link of every installed document names an installed file.
file(GLOB_RECURSE documents ${prefix}/*.md)
run(${CMAKE_COMMAND} "-DDOCS=${documents}" -P ${CMAKE_CURRENT_LIST_DIR}/check_links.cmake)

# The installed tabfun2: its two prompts ("Ввести" is 82 A2 A5 E1 E2 A8 in
# code page 866), the header and one row.
string(HEX "xn,xk,hx\r\n" ask_x)
string(HEX "yn,yk,hy\r\n" ask_y)
string(HEX "x    y     u\r\n       1.000000          1.000000          1.000000\r\n" table)
expect_run(tabfun2 "1 1 1\n1 1 1\n" "82a2a5e1e2a820${ask_x}82a2a5e1e2a820${ask_y}${table}"
  ${prefix}/${BINDIR}/tabfun2)

# Every installed header compiles on its own: none needs one that is not installed.
file(GLOB_RECURSE headers RELATIVE ${prefix}/${INCLUDEDIR} ${prefix}/${INCLUDEDIR}/rtsup/*.h)
foreach(h ${headers})
  file(WRITE ${WORK_DIR}/header.cpp "#include <${h}>\n")
  run(${CXX} -std=c++20 -fsyntax-only -I${prefix}/${INCLUDEDIR} ${WORK_DIR}/header.cpp)
endforeach()

# The example, u = exp(-t/2) cos(2t) at t = 0, 0.5, 1: 1, 0.4207879, -0.2524058.
set(example_input "0 1 0.5\n")
string(HEX "t0, t1, ht?\r\nrows          3  largest u       1.000000\r\n" example_console)
set(example_rows
  "     n       t           u\r\n     1      .000     1.00000\r\n     2      .500      .42079\r\n     3     1.000     -.25241\r\n")

set(example_build ${WORK_DIR}/example-build)
# A cross build's example: the same toolchain, and the package named by its
# place (the toolchain looks for packages inside the target's tree only).
set(toolchain "")
if(TOOLCHAIN_FILE)
  set(toolchain -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE} -Drtsup_DIR=${prefix}/${LIBDIR}/cmake/rtsup)
endif()
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/examples -B ${example_build} -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} ${toolchain})
run(${CMAKE_COMMAND} --build ${example_build})
expect_run(example_cmake "${example_input}" "${example_console}"
  ${example_build}/damped rows-cmake.txt)
expect_file(${WORK_DIR}/rows-cmake.txt "${example_rows}")

# The second example, with every kind of item: three months of 25.5 from a
# repeat count, -80, a null value (month 5 stays zero), twice -12.25, and a
# slash that leaves months 8 to 12 at zero. The balances run 125.5, 151,
# 176.5, 96.5, 96.5, 84.25, then 72 to the end; the total is -28 and the
# lowest balance is first reached in month 7. The console's records lose
# their first blank to carriage control; the file's keep every byte.
set(ledger_input "100\n3*25.5, -80, , 2*-12.25/\n")
string(HEX "opening balance?\r\ntwelve monthly amounts?\r\n\
total     -28.000000  lowest      72.000000  in month          7\r\n" ledger_console)
set(ledger_rows "opening balance    100.00\r\n\r\nmonth    amount   balance\r\n\
    1     25.50    125.50\r\n    2     25.50    151.00\r\n    3     25.50    176.50\r\n\
    4    -80.00     96.50\r\n    5       .00     96.50\r\n    6    -12.25     84.25\r\n\
    7    -12.25     72.00\r\n    8       .00     72.00\r\n    9       .00     72.00\r\n\
   10       .00     72.00\r\n   11       .00     72.00\r\n   12       .00     72.00\r\n\
\r\nclosing             72.00\r\n")
expect_run(ledger_cmake "${ledger_input}" "${ledger_console}" ${example_build}/ledger ledger-cmake.txt)
expect_file(${WORK_DIR}/ledger-cmake.txt "${ledger_rows}")

# The example of rtsup(3), taken from the page as a reader copies it: the
# first display of its EXAMPLES section, with the page's escapes undone.
file(READ ${SOURCE_DIR}/man/rtsup.3 page)
string(FIND "${page}" "\n.SH EXAMPLES\n" at)
if(at LESS 0)
  message(FATAL_ERROR "rtsup.3 has no EXAMPLES section")
endif()
string(SUBSTRING "${page}" ${at} -1 page)
string(REGEX MATCH "\n\\.EX\n(.*)" page "${page}")
string(FIND "${CMAKE_MATCH_1}" "\n.EE\n" end)
string(SUBSTRING "${CMAKE_MATCH_1}" 0 ${end} page_example)
foreach(escape "\\-|-" "\\(aq|'" "\\(dq|\"" "\\&|")
  string(REPLACE "|" ";" pair "${escape}")
  list(GET pair 0 from)
  list(LENGTH pair n)
  set(to "")
  if(n GREATER 1)
    list(GET pair 1 to)
  endif()
  string(REPLACE "${from}" "${to}" page_example "${page_example}")
endforeach()
if(page_example MATCHES "\\[^e]")
  message(FATAL_ERROR "rtsup.3's example has an escape this test does not undo:\n${page_example}")
endif()
string(REPLACE "\\e" "\\" page_example "${page_example}")
set(page_dir ${WORK_DIR}/page-example)
file(WRITE ${page_dir}/mean.cpp "${page_example}\n")
file(WRITE ${page_dir}/CMakeLists.txt "cmake_minimum_required(VERSION 3.25)
project(page_example LANGUAGES CXX)
find_package(rtsup CONFIG REQUIRED)
add_executable(mean mean.cpp)
target_link_libraries(mean PRIVATE rtsup::rtsup)
")
run(${CMAKE_COMMAND} -S ${page_dir} -B ${page_dir}/build -G ${GENERATOR}
    -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix} ${toolchain})
run(${CMAKE_COMMAND} --build ${page_dir}/build)
# 1, 2 and twice 4.5: the means so far are 1, 1.5, 2.5 and 3, as the page shows.
string(HEX "four values?\r\nmean       3.000000\r\n" page_console)
expect_run(page_example "1 2 2*4.5\n" "${page_console}" ${page_dir}/build/mean values.txt)
set(page_values "  1      1.00      1.00\r\n  2      2.00      1.50\r\n\
  3      4.50      2.50\r\n  4      4.50      3.00\r\n")
expect_file(${WORK_DIR}/values.txt "${page_values}")

# The same through pkg-config, when it is there.
find_program(PKG_CONFIG pkg-config)
if(PKG_CONFIG)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  execute_process(COMMAND ${PKG_CONFIG} --cflags --libs rtsup
    OUTPUT_VARIABLE flags RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "pkg-config --cflags --libs rtsup failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  # The language standard is the program's own choice: the file names none.
  if(flags MATCHES "-std=")
    message(FATAL_ERROR "rtsup.pc imposes a language standard: ${flags}")
  endif()
  run(${CXX} -std=c++20 ${SOURCE_DIR}/examples/damped.cpp ${flags} -o ${WORK_DIR}/damped-pc)
  expect_run(example_pkg_config "${example_input}" "${example_console}"
    ${WORK_DIR}/damped-pc rows-pc.txt)
  expect_file(${WORK_DIR}/rows-pc.txt "${example_rows}")
  run(${CXX} -std=c++20 ${SOURCE_DIR}/examples/ledger.cpp ${flags} -o ${WORK_DIR}/ledger-pc)
  expect_run(ledger_pkg_config "${ledger_input}" "${ledger_console}"
    ${WORK_DIR}/ledger-pc ledger-pc.txt)
  expect_file(${WORK_DIR}/ledger-pc.txt "${ledger_rows}")
  # rtsup(3)'s example built as the page says.
  run(${CXX} -std=c++20 ${page_dir}/mean.cpp ${flags} -o ${WORK_DIR}/mean-pc)
  expect_run(page_example_pkg_config "1 2 2*4.5\n" "${page_console}" ${WORK_DIR}/mean-pc values-pc.txt)
  expect_file(${WORK_DIR}/values-pc.txt "${page_values}")
else()
  message(STATUS "pkg-config not found: the pkg-config build of the example is skipped")
endif()

# The README's way of removing the install, the manifest's files deleted,
# leaves no file behind.
execute_process(COMMAND xargs -d "\n" rm -f -- INPUT_FILE ${BUILD_DIR}/install_manifest.txt
  RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "removing the files of install_manifest.txt failed (${status}): ${err}")
endif()
file(GLOB_RECURSE left RELATIVE ${prefix} ${prefix}/*)
if(left)
  message(FATAL_ERROR "files the install manifest does not list: ${left}")
endif()
