# Part of `cmake --install --strip`, after CMake's own stripping: strips the
# installed files as Debian's own packaging tools do. Programs lose the
# compiler's .comment and .note sections; the static library loses its debug
# information and the intermediate code of link-time optimization, which only
# the compiler version that wrote it can read, and keeps the machine code
# every compiler links.
#   strip_tool   the strip program
#   strip_kind   program or library
#   strip_files  the installed files, relative to the install prefix
set(options --remove-section=.comment --remove-section=.note)
if(strip_kind STREQUAL "library")
  list(APPEND options --strip-debug --remove-section=.gnu.lto_* --remove-section=.gnu.debuglto_*
       -N __gnu_lto_slim -N __gnu_lto_v1 --enable-deterministic-archives)
endif()
foreach(f ${strip_files})
  set(path "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${f}")
  execute_process(COMMAND ${strip_tool} ${options} ${path} RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${strip_tool} ${path} failed (${status}): ${err}")
  endif()
endforeach()
