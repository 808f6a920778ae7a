# The layers of the support layer, from the includes: every file of rtsup/
# includes only files of layers below its own (its own header aside), so the
# picture in docs/design.md has no cycle and every arrow runs down; the
# public headers include nothing of the layer.
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
# Each module (a file pair, or a folder of host calls) and its layer, from the
# top down: a new file gets its place here.
set(layers
  "startup:entry"
  "signals:signals"
  "statement interface:statement"
  "statements and connecting:free_output free_input edit_output connect"
  "input records:input_records"
  "units and records:units"
  "console character set:console_charset"
  "item layout:real_item"
  "conversions and functions:decimal scan_real elementary walk_guard usage"
  "command line:options"
  "arithmetic:arith elementary_kernels"
  "integer kernels:exp_log_kernel trig_kernel"
  "fixed point:fixed_point"
  "tables:elementary_tables exp_log_tables trig_tables"
  "software values:soft_value"
  "extended operations:extended_ops"
  "diagnostics:diagnostics"
  "termination and process:termination process"
  "host calls in force:platform_table emscripten win32"
  "POSIX host calls:posix"
  "platform calls:platform_calls"
  "platform:platform ascii text_out command_line")

list(LENGTH layers count)
set(rank ${count})
foreach(layer IN LISTS layers)
  string(REPLACE ":" ";" parts "${layer}")
  list(GET parts 0 layer_name)
  list(GET parts 1 modules)
  string(REPLACE " " ";" modules "${modules}")
  foreach(m IN LISTS modules)
    set(rank_${m} ${rank})
    set(layer_of_${m} "${layer_name}")
  endforeach()
  math(EXPR rank "${rank} - 1")
endforeach()

function(module_of path out)
  get_filename_component(dir ${path} DIRECTORY)
  get_filename_component(name ${path} NAME_WE)
  if(dir MATCHES "/rtsup/(posix|emscripten|win32)$")
    set(name ${CMAKE_MATCH_1})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

set(failures "")
file(GLOB sources ${SOURCE_DIR}/rtsup/*.cpp ${SOURCE_DIR}/rtsup/*.h ${SOURCE_DIR}/rtsup/posix/*.cpp
     ${SOURCE_DIR}/rtsup/posix/*.h ${SOURCE_DIR}/rtsup/emscripten/*.cpp ${SOURCE_DIR}/rtsup/emscripten/*.h
     ${SOURCE_DIR}/rtsup/win32/*.cpp ${SOURCE_DIR}/rtsup/win32/*.h)
foreach(file IN LISTS sources)
  module_of(${file} from)
  if(NOT DEFINED rank_${from})
    string(APPEND failures "${file}: module ${from} has no layer in check_layers.cmake\n")
    continue()
  endif()
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" header "${line}")
    if(header MATCHES "^rtsup/")
      continue()  # the public headers, which include nothing of the layer
    endif()
    if(header STREQUAL "posix.h" OR header STREQUAL "win32.h")
      get_filename_component(to ${header} NAME_WE)
    else()
      module_of(${SOURCE_DIR}/rtsup/${header} to)
    endif()
    if(to STREQUAL from)
      continue()
    endif()
    if(NOT DEFINED rank_${to})
      string(APPEND failures "${file}: includes ${header}, which has no layer\n")
    elseif(NOT rank_${to} LESS rank_${from})
      string(APPEND failures
        "${file}: ${from} (${layer_of_${from}}) includes ${header}, of ${layer_of_${to}}, not below it\n")
    endif()
  endforeach()
endforeach()

file(GLOB_RECURSE public ${SOURCE_DIR}/rtsup/include/rtsup/*.h ${SOURCE_DIR}/rtsup/include/rtsup/*.in)
foreach(file IN LISTS public)
  file(STRINGS ${file} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    if(NOT line MATCHES "^#include \"rtsup/")
      string(APPEND failures "${file}: a public header includes ${line}\n")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes that break the layers:\n${failures}")
endif()
list(LENGTH sources n)
message(STATUS "${n} files of rtsup/, every include below its own layer")
