# What the emscripten family adds to the build. Its C library is a POSIX
# one, so the process's calls are POSIX's own. Each program is linked for
# node, as a command-line program (its .js beside its .wasm, run with
# `node`): the real file system, the process's environment and standard
# streams. rtsup_web_program() links one for the page as well (web/).
list(TRANSFORM RTSUP_HOST_FILES REPLACE "^emscripten/process" "posix/process")
set(RTSUP_HOST_COMMON_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/common.js CACHE INTERNAL "")
set(RTSUP_HOST_NODE_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/node.js)
set(RTSUP_HOST_WEB_LIBRARY ${CMAKE_CURRENT_LIST_DIR}/web.js CACHE INTERNAL "")

# Both hosts: the runtime ends with the program, so its exit status is the
# process's (node) or reaches the page.
set(RTSUP_EMSCRIPTEN_LINK_OPTIONS -sEXIT_RUNTIME=1 -sALLOW_MEMORY_GROWTH=1 CACHE INTERNAL "")
# Node: its own file system instead of one in memory, and the module compiled
# before main runs, as node's loader of this emscripten needs.
set(RTSUP_PROGRAM_LINK_OPTIONS ${RTSUP_EMSCRIPTEN_LINK_OPTIONS}
    -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0
    --js-library=${RTSUP_HOST_COMMON_LIBRARY} --js-library=${RTSUP_HOST_NODE_LIBRARY}
    CACHE INTERNAL "")
set(RTSUP_PROGRAM_LINK_DEPENDS ${RTSUP_HOST_COMMON_LIBRARY} ${RTSUP_HOST_NODE_LIBRARY} CACHE INTERNAL "")

# The page's build of `program` (a target made by add_rtsup_program): the
# target `program`_web, `program`.js in `folder`, one file with its module
# inside. It defines the factory numcon_`program`, which makes one run of the
# program (web/). The blocking read of standard input waits for the page's
# next line through Asyncify.
function(rtsup_web_program program folder)
  get_target_property(dir ${program} SOURCE_DIR)
  get_target_property(sources ${program} SOURCES)
  list(TRANSFORM sources PREPEND ${dir}/)
  set(target ${program}_web)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:${program},INCLUDE_DIRECTORIES>)
  target_link_libraries(${target} PRIVATE rtsup)
  target_compile_options(${target} PRIVATE -fno-exceptions -fno-rtti)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${program} RUNTIME_OUTPUT_DIRECTORY ${folder}
                        LINK_DEPENDS "${RTSUP_HOST_COMMON_LIBRARY};${RTSUP_HOST_WEB_LIBRARY}")
  target_link_options(${target} PRIVATE ${RTSUP_EMSCRIPTEN_LINK_OPTIONS}
    -sENVIRONMENT=web -sMODULARIZE=1 -sEXPORT_NAME=numcon_${program} -sSINGLE_FILE=1
    -sASYNCIFY=1 "-sASYNCIFY_IMPORTS=['numcon_host_read']"
    "-sEXPORTED_RUNTIME_METHODS=['FS']"
    --js-library=${RTSUP_HOST_COMMON_LIBRARY} --js-library=${RTSUP_HOST_WEB_LIBRARY})
endfunction()
