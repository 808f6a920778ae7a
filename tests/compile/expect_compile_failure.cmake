# Runs a compiler command that must fail, and passes only when it fails with
# the message of the rule named by RULE: a call, in a constant expression, to
# the non-constexpr function of that name.
#   cmake -D RULE=<function> -P expect_compile_failure.cmake -- <compiler> <arguments>...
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
if(NOT RULE OR NOT command)
  message(FATAL_ERROR "usage: cmake -D RULE=<function> -P ${CMAKE_SCRIPT_MODE_FILE} -- <command>")
endif()

# Plain quotes in the messages, whatever the caller's locale.
set(ENV{LC_ALL} C)
execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)

# GCC: call to non-'constexpr' function 'void ns::RULE()'
# clang: non-constexpr function 'RULE' cannot be used in a constant expression
if(result EQUAL 0)
  message(FATAL_ERROR "compiled, but must fail for ${RULE}:\n${out}")
elseif(NOT out MATCHES "non-'?constexpr'? function '([^']*[: ])?${RULE}[(']")
  message(FATAL_ERROR "failed (${result}), but not for ${RULE}:\n${out}")
endif()
message(STATUS "refused for ${RULE}, as it must be")
