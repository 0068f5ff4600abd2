# Runs the export-list script on the lists in this folder: every_form.def must give every_form.map,
# and each list the script must refuse must fail with a message naming the file.
# cmake -DSCRIPT=<cmake/export_list.cmake> -DOUTPUT=<folder> -P check.cmake
set(lists ${CMAKE_CURRENT_LIST_DIR})

function(run_script name result_variable error_variable)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DPVW_DEF_FILE=${lists}/${name}.def
            -DPVW_VERSION_SCRIPT=${OUTPUT}/${name}.map -P ${SCRIPT}
    RESULT_VARIABLE result ERROR_VARIABLE error)
  set(${result_variable} ${result} PARENT_SCOPE)
  set(${error_variable} "${error}" PARENT_SCOPE)
endfunction()

file(REMOVE ${OUTPUT}/every_form.map)
run_script(every_form result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "every_form.def was refused:\n${error}")
endif()
file(READ ${OUTPUT}/every_form.map made)
file(READ ${lists}/every_form.map expected)
if(NOT made STREQUAL expected)
  message(FATAL_ERROR "every_form.def gave\n${made}\ninstead of\n${expected}")
endif()

foreach(refused IN ITEMS internal_name no_exports)
  run_script(${refused} result error)
  if(result EQUAL 0)
    message(FATAL_ERROR "${refused}.def was not refused")
  endif()
  if(NOT error MATCHES "${refused}\\.def")
    message(FATAL_ERROR "the refusal of ${refused}.def does not name it:\n${error}")
  endif()
endforeach()
