# The software extended type needs nothing but 64-bit integers: no program
# of a software-type build, nor the library, calls the compiler's routines
# for a host floating type wider than double (binary128's __addtf3 and the
# like, ppc64el's __addkf3 and its double-double __gcc_qadd), nor
# libquadmath.
#   cmake -DNM=<nm> -DFILES=<programs and library> -P check_no_wide_float.cmake
set(failed "")
foreach(file IN LISTS FILES)
  execute_process(COMMAND ${NM} ${file} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} ${file} failed")
  endif()
  string(REGEX MATCHALL "[_a-zA-Z0-9]*(tf[23]|kf[23]|tf|kf)[_a-z0-9]*|__gcc_q[a-z]+|quadmath[_a-z]*"
         found "${symbols}")
  # Only the routines themselves: names such as __fixtfsi, __extenddftf2.
  set(routines "")
  foreach(name IN LISTS found)
    if(name MATCHES "^__[a-z]+(tf|kf)[0-9a-z]*$|^__gcc_q|quadmath")
      list(APPEND routines ${name})
    endif()
  endforeach()
  if(routines)
    list(REMOVE_DUPLICATES routines)
    string(APPEND failed "${file}: ${routines}\n")
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "wide floating-point routines in a software-type build:\n${failed}")
endif()
list(LENGTH FILES count)
message(STATUS "${count} files: no wide floating-point routine")
