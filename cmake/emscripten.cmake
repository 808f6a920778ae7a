# WebAssembly with emscripten's compiler (em++), as emcmake would set it up:
# emscripten's own toolchain file, found through em-config on the PATH.
find_program(RTSUP_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${RTSUP_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE RTSUP_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include(${RTSUP_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

# The linker runs node scripts that need the JavaScript parser acorn. A
# distribution's emscripten may find it only among the system's node modules
# (Debian's, in /usr/share/nodejs), which node does not search unless told.
if(NOT EXISTS ${RTSUP_EMSCRIPTEN_ROOT}/node_modules/acorn AND EXISTS /usr/share/nodejs/acorn)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env "NODE_PATH=/usr/share/nodejs")
endif()

# The layer's calls for these hosts (rtsup/emscripten/).
set(RTSUP_HOST_FAMILY emscripten CACHE STRING "the family of hosts whose platform calls the layer is built with")
