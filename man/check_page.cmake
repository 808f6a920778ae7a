# Formats one manual page with every groff warning on, for the default
# device and for a UTF-8 and an ASCII terminal, and, given MANDOC, lints it
# with mandoc at the warning level; any output is a failure.
foreach(device ps utf8 ascii)
  execute_process(COMMAND ${GROFF} -man -ww -z -T${device} ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "groff -man -ww -z -T${device} ${PAGE} (status ${status}):\n${out}${err}")
  endif()
endforeach()
if(MANDOC)
  execute_process(COMMAND ${MANDOC} -Tlint -Wwarning ${PAGE}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT "${out}${err}" STREQUAL "")
    message(FATAL_ERROR "mandoc -Tlint -Wwarning ${PAGE} (status ${status}):\n${out}${err}")
  endif()
endif()
