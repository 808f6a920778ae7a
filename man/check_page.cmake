# Checks one manual page: mandoc's lint with its warnings, then groff with
# every warning on, for the default device and for a UTF-8 and an ASCII
# terminal, reading the page as UTF-8 as man does; any output is a failure.
foreach(tool MANDOC GROFF)
  if(NOT ${tool} OR ${tool} MATCHES "NOTFOUND$")
    string(TOLOWER ${tool} name)
    message("skipped: ${name} not found")
    return()
  endif()
endforeach()
execute_process(COMMAND ${MANDOC} -Tlint -Wwarning ${PAGE}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint -Wwarning ${PAGE} (status ${status}):\n${out}${err}")
endif()
foreach(device ps utf8 ascii)
  execute_process(COMMAND ${GROFF} -k -man -ww -z -T${device} ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "groff -k -man -ww -z -T${device} ${PAGE} (status ${status}):\n${out}${err}")
  endif()
endforeach()
