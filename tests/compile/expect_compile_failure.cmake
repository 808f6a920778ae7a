# Runs a compiler command that must fail, and passes only when it fails for
# the reason named:
#   RULE=<function>  an edit-list or code page 866 rule: a call, in a constant
#                    expression, to the non-constexpr function of that name;
#   MESSAGE=<regex>  the headers' refusal of the build: the first error is the
#                    #error of requirements.h whose text matches, and no other
#                    header of the layer reports an error of its own. With
#                    MACRO, the refusal rests on the macro that COMPILER
#                    predefines for FLAG: a compiler that predefines none
#                    cannot be refused, and the case is reported as skipped.
#   cmake -D RULE=<function> | -D MESSAGE=<regex> [-D FLAG=.. -D MACRO=.. -D COMPILER=..]
#         -P expect_compile_failure.cmake -- <compiler> <arguments>...
set(command "")
set(after_separator OFF)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE ${last})
  if(after_separator)
    list(APPEND command "${CMAKE_ARGV${i}}")
  elseif(CMAKE_ARGV${i} STREQUAL "--")
    set(after_separator ON)
  endif()
endforeach()
if(NOT (RULE OR MESSAGE) OR NOT command)
  message(FATAL_ERROR
    "usage: cmake -D RULE=<function> | -D MESSAGE=<regex> -P ${CMAKE_SCRIPT_MODE_FILE} -- <command>")
endif()

# Plain quotes in the messages, whatever the caller's locale.
set(ENV{LC_ALL} C)

if(MACRO)
  execute_process(COMMAND ${COMPILER} ${FLAG} -x c++ -dM -E -
    INPUT_FILE /dev/null OUTPUT_VARIABLE predefined RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${COMPILER} ${FLAG} -dM -E failed (${status})")
  endif()
  if(NOT predefined MATCHES "#define ${MACRO} [1-9]")
    message(STATUS "SKIPPED: ${COMPILER} predefines no ${MACRO} for ${FLAG}, so no header can see it")
    return()
  endif()
endif()

execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(result EQUAL 0)
  message(FATAL_ERROR "compiled, but must fail:\n${out}")
endif()

if(RULE)
  # GCC: call to non-'constexpr' function 'void ns::RULE()'
  # clang: non-constexpr function 'RULE' cannot be used in a constant expression
  if(NOT out MATCHES "non-'?constexpr'? function '([^']*[: ])?${RULE}[(']")
    message(FATAL_ERROR "failed (${result}), but not for ${RULE}:\n${out}")
  endif()
  message(STATUS "refused for ${RULE}, as it must be")
  return()
endif()

string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${out}")
if(NOT first_error MATCHES "requirements\\.h:[0-9]+:[0-9]+: error: .*${MESSAGE}")
  message(FATAL_ERROR "failed (${result}), but its first error is not the refusal:\n${out}")
endif()
string(REGEX MATCHALL "rtsup/[a-z0-9_]+\\.h:[0-9]+:[0-9]+: (fatal )?error" header_errors "${out}")
foreach(e ${header_errors})
  if(NOT e MATCHES "^rtsup/requirements\\.h:")
    message(FATAL_ERROR "refused, but another header of the layer failed too (${e}):\n${out}")
  endif()
endforeach()
message(STATUS "refused as it must be: ${first_error}")
