# A shared library's exports come from one list, the module-definition (.def) file that the MinGW-w64
# build hands to its linker. On Linux the same list becomes a linker version script in the build
# folder: the names listed under EXPORTS are global, everything else in the library is local.
#
# Included, this file defines pvw_link_export_list(target def-file). Run as a script
# (cmake -DPVW_DEF_FILE=... -DPVW_VERSION_SCRIPT=... -P export_list.cmake) it writes the version
# script; the build runs it whenever the .def file or this file changes.

# Reads the exported names of a .def file into the variable named by out. What the Linux linker
# cannot honour is refused rather than quietly dropped: an internal name (name=other) would export
# a different symbol than the list says.
function(pvw_read_def_exports def_file out)
  file(STRINGS ${def_file} lines)
  set(names)
  set(in_exports FALSE)
  foreach(line IN LISTS lines)
    # A semicolon starts a comment.
    string(REGEX REPLACE ";.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^(LIBRARY|NAME|DESCRIPTION|STACKSIZE|HEAPSIZE|SECTIONS|VERSION)([ \t]|$)")
      set(in_exports FALSE)
      continue()
    endif()
    if(line MATCHES "^EXPORTS([ \t]+(.*))?$")
      set(in_exports TRUE)
      set(line "${CMAKE_MATCH_2}")
      if(line STREQUAL "")
        continue()
      endif()
    endif()
    if(NOT in_exports)
      continue()
    endif()
    # name [@ordinal [NONAME]] [DATA] [PRIVATE]
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)([ \t]+@[0-9]+([ \t]+NONAME)?)?([ \t]+(DATA|PRIVATE))*$")
      message(FATAL_ERROR "${def_file}: cannot export \"${line}\" from a Linux library")
    endif()
    list(APPEND names ${CMAKE_MATCH_1})
  endforeach()
  if(NOT names)
    message(FATAL_ERROR "${def_file}: no EXPORTS")
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE)
  pvw_read_def_exports(${PVW_DEF_FILE} names)
  get_filename_component(def_name ${PVW_DEF_FILE} NAME)
  set(script "/* Made by the build from ${def_name}; edit that file instead. */\n{\n  global:\n")
  foreach(name IN LISTS names)
    string(APPEND script "    ${name};\n")
  endforeach()
  string(APPEND script "  local:\n    *;\n};\n")
  file(WRITE ${PVW_VERSION_SCRIPT} "${script}")
  return()
endif()

# pvw_link_export_list(target def-file): the shared library target exports the names of the .def file
# and nothing else. References inside the library to its own exports bind to its own definitions, as
# in a Windows DLL: a library loaded earlier that exports the same names cannot take them over.
function(pvw_link_export_list target def_file)
  get_filename_component(def_file ${def_file} ABSOLUTE)
  get_filename_component(def_name ${def_file} NAME_WE)
  set(version_script ${CMAKE_CURRENT_BINARY_DIR}/${target}-${def_name}.map)
  add_custom_command(
    OUTPUT ${version_script}
    COMMAND ${CMAKE_COMMAND} -DPVW_DEF_FILE=${def_file} -DPVW_VERSION_SCRIPT=${version_script}
            -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    DEPENDS ${def_file} ${CMAKE_CURRENT_FUNCTION_LIST_FILE}
    COMMENT "Export list of ${target} from ${def_name}.def"
    VERBATIM)
  add_custom_target(${target}_export_list DEPENDS ${version_script})
  add_dependencies(${target} ${target}_export_list)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${version_script})
  target_link_options(${target} PRIVATE -Wl,--version-script=${version_script} -Wl,-Bsymbolic)
endfunction()
