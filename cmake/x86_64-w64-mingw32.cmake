# Cross build for 64-bit Windows with Debian's mingw-w64 compiler
# (g++-mingw-w64-x86-64); the tests run under wine (wine64).
#   cmake --preset windows    or    cmake -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake ...
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(RTSUP_TARGET_TRIPLE x86_64-w64-mingw32)
# The POSIX-thread variant of the compiler: GoogleTest needs its std::mutex.
# Linked statically, it adds nothing a program must find at run time.
set(CMAKE_C_COMPILER ${RTSUP_TARGET_TRIPLE}-gcc-posix)  # GoogleTest's project asks for C too
set(CMAKE_CXX_COMPILER ${RTSUP_TARGET_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${RTSUP_TARGET_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${RTSUP_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every .exe is linked statically: it runs on a Windows machine with nothing
# else installed, no compiler run-time DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# The build's programs and tests start under wine, in a prefix of the build's
# own in the temporary folder (cmake/wine-run.sh makes it at the first start).
find_program(RTSUP_WINE64 wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(RTSUP_WINE64)
  if(DEFINED ENV{TMPDIR})
    set(RTSUP_TEMP_DIR $ENV{TMPDIR})
  else()
    set(RTSUP_TEMP_DIR /tmp)
  endif()
  string(SHA1 RTSUP_BUILD_ID "${CMAKE_BINARY_DIR}")
  string(SUBSTRING ${RTSUP_BUILD_ID} 0 12 RTSUP_BUILD_ID)
  set(RTSUP_WINEPREFIX ${RTSUP_TEMP_DIR}/numcon-wine-${RTSUP_BUILD_ID})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${RTSUP_WINEPREFIX})
endif()
