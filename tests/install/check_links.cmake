# Checks that every relative link of the Markdown files DOCS (a list) names a
# file that exists beside it, as the installed documents must:
#   cmake -D "DOCS=<file>;<file>" -P check_links.cmake
# A link is a Markdown target, [text](target) or ![text](target), or a
# reference definition, [name]: target; addresses with a scheme, and
# targets within the same page (#...), are not files.
if(NOT DOCS)
  message(FATAL_ERROR "usage: cmake -D DOCS=<files> -P ${CMAKE_SCRIPT_MODE_FILE}")
endif()
set(broken "")
set(checked 0)
foreach(doc ${DOCS})
  if(NOT EXISTS ${doc})
    message(FATAL_ERROR "no such document: ${doc}")
  endif()
  get_filename_component(dir ${doc} DIRECTORY)
  file(READ ${doc} text)
  # Brackets would keep CMake's lists from splitting: braces stand for them.
  string(REPLACE "[" "{" text "${text}")
  string(REPLACE "]" "}" text "${text}")
  string(REGEX MATCHALL "}\\([^)]+\\)" inline "${text}")
  string(REGEX MATCHALL "\n{[^}\n]+}: *[^ \n]+" reference "${text}")
  foreach(link IN LISTS inline reference)
    string(REGEX REPLACE "^}\\(|\\)$|^\n{[^}]+}: *" "" target "${link}")
    string(REGEX REPLACE " +\"[^\"]*\"$" "" target "${target}")  # a title after the target
    if(target MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*:" OR target MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "#.*$" "" path "${target}")
    math(EXPR checked "${checked} + 1")
    if(IS_ABSOLUTE "${path}" OR NOT EXISTS "${dir}/${path}")
      list(APPEND broken "${doc}: ${target}")
    endif()
  endforeach()
endforeach()
if(broken)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "links that name no installed file:\n  ${lines}")
endif()
message(STATUS "${checked} relative links, each naming an installed file")
