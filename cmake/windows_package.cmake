# The Windows build's kit for the engineers of a host: pvwpreview-<version>-win64.zip, made by CPack
# (`cmake --build --preset windows --target package`). Its files come from the install rules of the
# Windows build, in this layout:
#
#   bin/pvwpreview.dll          the plug-in, stripped; .gnu_debuglink names its debug file
#   bin/pvwpreview.dll.debug    the plug-in's symbols and DWARF debug information
#   bin/pvw-render.exe          the host on the command line, stripped
#   bin/pvw-dialog.exe          the reference settings dialog, stripped
#   include/pvwpreview.h        the header a host compiles against
#   lib/libpvwpreview.dll.a     an import library, made from the .def
#   lib/pvwpreview.def          the export list
#   doc/integration.md          how to wire the preview into a dialog, and its picture dialog.png
#   LICENSE
#   SHA256SUMS                  sha256sum's lines for every other file
#
# The same sources give the same bytes, wherever and whenever they are built: the link writes no
# time stamp and the compiler writes no build folder (windows/CMakeLists.txt), the files are packed
# in sorted order, and every entry of the zip carries one time, SOURCE_DATE_EPOCH or else the time of
# the last commit. The zip records the owner of the staged files as well, so two builds by the same
# user are the same bytes.

foreach(tool IN ITEMS CMAKE_OBJCOPY CMAKE_DLLTOOL)
  if(NOT ${tool})
    message(FATAL_ERROR "${tool}: the MinGW-w64 binutils are needed for the package "
                        "(install the Debian package binutils-mingw-w64-x86-64)")
  endif()
endforeach()

set(PVW_COMPANY_NAME "the pvwpreview developers")
set(PVW_COPYRIGHT "Copyright (c) 2026 the pvwpreview developers")

# The binaries as they ship, beside the build's own (which keep their debug information for the
# tests and the debugger): build-windows/shipped/.
set(PVW_SHIPPED_DIR ${CMAKE_BINARY_DIR}/shipped)
file(MAKE_DIRECTORY ${PVW_SHIPPED_DIR})
# objcopy stamps the PE header it writes with the time unless SOURCE_DATE_EPOCH names one: zero, as
# the link leaves it.
set(PVW_OBJCOPY ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})

# pvw_binary_name(target base file type): the base name of a DLL's or program's binary, its file
# name, and its VERSIONINFO file type. Known when configuring, where $<TARGET_FILE_NAME> is not.
function(pvw_binary_name target base_variable file_variable type_variable)
  get_target_property(type ${target} TYPE)
  get_target_property(name ${target} OUTPUT_NAME)
  if(NOT name)
    set(name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    get_target_property(prefix ${target} PREFIX)
    if(prefix STREQUAL "prefix-NOTFOUND")
      set(prefix ${CMAKE_SHARED_LIBRARY_PREFIX})
    endif()
    set(file ${prefix}${name}${CMAKE_SHARED_LIBRARY_SUFFIX})
    set(file_type VFT_DLL)
  elseif(type STREQUAL "EXECUTABLE")
    set(file ${name}${CMAKE_EXECUTABLE_SUFFIX})
    set(file_type VFT_APP)
  else()
    message(FATAL_ERROR "${target} is neither a DLL nor a program")
  endif()
  set(${base_variable} ${name} PARENT_SCOPE)
  set(${file_variable} ${file} PARENT_SCOPE)
  set(${type_variable} ${file_type} PARENT_SCOPE)
endfunction()

# pvw_add_version_resource(target DESCRIPTION text): a VERSIONINFO resource in the target's binary,
# with the project's version as its file and product version.
function(pvw_add_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  pvw_binary_name(${target} PVW_RC_INTERNAL_NAME PVW_RC_ORIGINAL_FILENAME PVW_RC_FILE_TYPE)
  set(PVW_RC_FILE_DESCRIPTION ${arg_DESCRIPTION})
  set(PVW_RC_PRODUCT_NAME ${PROJECT_NAME})
  set(PVW_RC_COMPANY ${PVW_COMPANY_NAME})
  set(PVW_RC_COPYRIGHT ${PVW_COPYRIGHT})
  set(tweak 0)
  if(PROJECT_VERSION_TWEAK)
    set(tweak ${PROJECT_VERSION_TWEAK})
  endif()
  set(PVW_RC_VERSION_COMMAS
      "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${tweak}")
  set(resource ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/windows/version.rc.in ${resource} @ONLY)
  target_sources(${target} PRIVATE ${resource})
endfunction()

# pvw_ship_binary(target [DEBUG_FILE]): the target's binary stripped into shipped/ and installed into
# bin/. With DEBUG_FILE its symbols and debug information go to <name>.debug beside it, which the
# stripped binary names in .gnu_debuglink (with its CRC), where gdb and the MinGW tools find it.
function(pvw_ship_binary target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEBUG_FILE" "" "")
  pvw_binary_name(${target} base file type)
  set(shipped ${PVW_SHIPPED_DIR}/${file})
  if(arg_DEBUG_FILE)
    set(debug ${shipped}.debug)
    add_custom_command(
      OUTPUT ${shipped} ${debug}
      COMMAND ${PVW_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${debug}
      # Named without a folder: the link holds the debug file's name, not where it was made.
      COMMAND ${PVW_OBJCOPY} --strip-all --add-gnu-debuglink=${file}.debug
              $<TARGET_FILE:${target}> ${shipped}
      WORKING_DIRECTORY ${PVW_SHIPPED_DIR}
      DEPENDS ${target}
      COMMENT "Stripping ${target} into shipped/, its debug information beside it"
      VERBATIM)
    install(FILES ${debug} DESTINATION bin)
  else()
    add_custom_command(
      OUTPUT ${shipped}
      COMMAND ${PVW_OBJCOPY} --strip-all $<TARGET_FILE:${target}> ${shipped}
      DEPENDS ${target}
      COMMENT "Stripping ${target} into shipped/"
      VERBATIM)
  endif()
  add_custom_target(${target}_shipped ALL DEPENDS ${shipped} ${debug})
  install(PROGRAMS ${shipped} DESTINATION bin)
endfunction()

# The import library, from the export list itself rather than from the link: a host that links
# against it imports exactly what the .def promises.
set(PVW_IMPORT_LIBRARY ${PVW_SHIPPED_DIR}/libpvwpreview.dll.a)
add_custom_command(
  OUTPUT ${PVW_IMPORT_LIBRARY}
  COMMAND ${CMAKE_DLLTOOL} --input-def ${PROJECT_SOURCE_DIR}/plugin/pvwpreview.def
          --dllname pvwpreview.dll
          # The library's symbols are named after the output as given: a name without a folder.
          --output-lib libpvwpreview.dll.a
          # Members without dates, named after the DLL rather than after a process number.
          --deterministic-libraries --temp-prefix pvwpreview
  DEPENDS ${PROJECT_SOURCE_DIR}/plugin/pvwpreview.def
  WORKING_DIRECTORY ${PVW_SHIPPED_DIR}
  COMMENT "Making the import library of pvwpreview.dll from its .def"
  VERBATIM)
add_custom_target(pvwpreview_import_library ALL DEPENDS ${PVW_IMPORT_LIBRARY})

# pvw_finish_package(): SHA256SUMS over what the install rules before it installed, and CPack. Its
# rule must stay the last install rule of the build, or what comes after is missing from the sums.
function(pvw_finish_package)
  # The manifest names the files under the prefix without DESTDIR; they lie under DESTDIR.
  install(CODE [[
    set(pvw_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
    set(pvw_names)
    foreach(pvw_file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      file(RELATIVE_PATH pvw_name "${CMAKE_INSTALL_PREFIX}" "${pvw_file}")
      list(APPEND pvw_names "${pvw_name}")
    endforeach()
    list(SORT pvw_names)
    list(REMOVE_DUPLICATES pvw_names)
    set(pvw_sums "")
    foreach(pvw_name IN LISTS pvw_names)
      file(SHA256 "${pvw_root}/${pvw_name}" pvw_hash)
      string(APPEND pvw_sums "${pvw_hash}  ${pvw_name}\n")
    endforeach()
    message(STATUS "Installing: ${pvw_root}/SHA256SUMS")
    file(WRITE "${pvw_root}/SHA256SUMS" "${pvw_sums}")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_PREFIX}/SHA256SUMS")
  ]])

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
  set(CPACK_PACKAGE_VENDOR ${PVW_COMPANY_NAME})
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win64)
  set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR})
  # pvwpreview-<version>-win64.zip.sha256 beside the zip, for whoever publishes it.
  set(CPACK_PACKAGE_CHECKSUM SHA256)
  # One archive of the one install component: CPack lists a component's files sorted, where the
  # files of a plain archive come in the order the file system lists them.
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENTS_ALL Unspecified)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  # Read by cpack before it packs: the time of the entries and the zone their MS-DOS times are in.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/package_time.cmake)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package_time.cmake.in ${CPACK_PROJECT_CONFIG_FILE}
                 @ONLY)
  set(CPACK_VERBATIM_VARIABLES ON)
  include(CPack)
endfunction()
