# Cross build for another Debian architecture with Debian's cross compiler
# g++-TRIPLE, the target named by its triple:
#   cmake --preset armhf    or    cmake -DRTSUP_TARGET_TRIPLE=arm-linux-gnueabihf
#                                       -DCMAKE_TOOLCHAIN_FILE=cmake/linux-cross.cmake ...
# The tests run under qemu's user-mode emulator (qemu-user-static), which
# reads the target's libraries from the cross compiler's tree. An i686 build
# on an x86-64 host needs no emulator: the host runs it on its own x87,
# through the target's dynamic loader.
if(NOT RTSUP_TARGET_TRIPLE)
  message(FATAL_ERROR "linux-cross.cmake: set RTSUP_TARGET_TRIPLE (such as arm-linux-gnueabihf)")
endif()
# try_compile reads this file again, in a project of its own.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RTSUP_TARGET_TRIPLE)

# The processor as uname names it there, and qemu's name for it.
set(processors
    aarch64-linux-gnu aarch64 aarch64
    arm-linux-gnueabihf armv7l arm
    i686-linux-gnu i686 i386
    powerpc64le-linux-gnu ppc64le ppc64le
    riscv64-linux-gnu riscv64 riscv64
    s390x-linux-gnu s390x s390x)
list(FIND processors ${RTSUP_TARGET_TRIPLE} at)
if(at LESS 0)
  message(FATAL_ERROR "linux-cross.cmake: no entry for the triple ${RTSUP_TARGET_TRIPLE}")
endif()
math(EXPR at_processor "${at} + 1")
math(EXPR at_qemu "${at} + 2")
list(GET processors ${at_processor} processor)
list(GET processors ${at_qemu} qemu_name)

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${processor})
set(RTSUP_SYSROOT /usr/${RTSUP_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER ${RTSUP_TARGET_TRIPLE}-g++)

# Libraries, headers and packages from the target's tree only; programs
# (the emulator, the shell) from the host.
set(CMAKE_FIND_ROOT_PATH ${RTSUP_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(processor STREQUAL "i686" AND CMAKE_HOST_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RTSUP_SYSROOT}/lib/ld-linux.so.2
      --library-path ${RTSUP_SYSROOT}/lib)
  set(RTSUP_EMULATOR_IS_LOADER ON)  # the programs' own system calls, not an emulator's
else()
  find_program(RTSUP_QEMU qemu-${qemu_name}-static)
  if(RTSUP_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${RTSUP_QEMU} -L ${RTSUP_SYSROOT})
  endif()
endif()
