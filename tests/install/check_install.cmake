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
    ${MANDIR}/man1/tabplot.1.gz ${DOCDIR}/README.md ${DOCDIR}/copyright
    ${LIBDIR}/librtsup.a ${INCLUDEDIR}/rtsup/rtsup.h ${INCLUDEDIR}/rtsup/cp866.h
    ${INCLUDEDIR}/rtsup/edit_list.h ${INCLUDEDIR}/rtsup/soft_extended.h
    ${INCLUDEDIR}/rtsup/config.h ${LIBDIR}/cmake/rtsup/rtsupConfig.cmake
    ${LIBDIR}/cmake/rtsup/rtsupConfigVersion.cmake ${LIBDIR}/pkgconfig/rtsup.pc)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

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
  run(${CXX} ${SOURCE_DIR}/examples/damped.cpp ${flags} -o ${WORK_DIR}/damped-pc)
  expect_run(example_pkg_config "${example_input}" "${example_console}"
    ${WORK_DIR}/damped-pc rows-pc.txt)
  expect_file(${WORK_DIR}/rows-pc.txt "${example_rows}")
else()
  message(STATUS "pkg-config not found: the pkg-config build of the example is skipped")
endif()
