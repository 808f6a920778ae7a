# Cross build for 64-bit ARM Linux with Debian's cross compiler
# (g++-aarch64-linux-gnu); the tests run under qemu's user-mode emulator
# (qemu-user-static), which reads the target's libraries from the sysroot.
#   cmake --preset aarch64    or    cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(RTSUP_TARGET_TRIPLE aarch64-linux-gnu)
set(RTSUP_SYSROOT /usr/${RTSUP_TARGET_TRIPLE})
set(CMAKE_CXX_COMPILER ${RTSUP_TARGET_TRIPLE}-g++)

# Libraries, headers and packages from the target's tree only; programs
# (the emulator, the shell) from the host.
set(CMAKE_FIND_ROOT_PATH ${RTSUP_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(RTSUP_QEMU qemu-aarch64-static)
if(RTSUP_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RTSUP_QEMU} -L ${RTSUP_SYSROOT})
endif()
