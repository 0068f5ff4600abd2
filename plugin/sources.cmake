# The plug-in's sources (plugin/ and preview/), except the object factory preview/preview_factory.cpp,
# which each library adds itself so that a test build can hand out a derived object. Shared by the
# Linux build (plugin/CMakeLists.txt) and the MinGW-w64 build (windows/CMakeLists.txt).
set(PVW_PLUGIN_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(PVW_PLUGIN_SOURCES
  ${PVW_PLUGIN_SOURCE_ROOT}/plugin/exports.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/plugin/parameters.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/plugin/faults/structured_exception.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/preview_image.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/paper_size.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/page_frame.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/number_color.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/numbering.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/number_font.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/text/font_selection.cpp
  ${PVW_PLUGIN_SOURCE_ROOT}/preview/text/glyph_text.cpp
)
