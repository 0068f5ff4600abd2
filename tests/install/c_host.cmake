# pvw_add_c_host(name): the C host (c_host.c) as a Windows program, compiled as C89 against the
# public header alone, with the runtimes linked in. The caller says how it reaches the plug-in:
# linked to an import library with PVW_LINK_IMPORT_LIBRARY, or loading the DLL by path.
function(pvw_add_c_host name)
  add_executable(${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/c_host.c)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include)
  set_target_properties(${name} PROPERTIES C_STANDARD 90 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_link_libraries(${name} PRIVATE gdi32 user32 kernel32)
  target_link_options(${name} PRIVATE ${PVW_STATIC_RUNTIME_LINK_OPTIONS})
endfunction()
