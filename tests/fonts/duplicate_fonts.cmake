# The fixture fonts of faces installed twice (tests/fonts/make_duplicate_fonts.py), made in the
# build of either system: the Linux tests read them through a font configuration of their own
# beside the pinned fonts, the Windows tests add them as private fonts, the first folder first.
#
# pvw_use_duplicate_fonts(target) makes them before the target and gives it
# PVW_DUPLICATE_FONT_FIRST and PVW_DUPLICATE_FONT_SECOND (the folders), and on Linux
# PVW_DUPLICATE_FONTCONFIG (the configuration).
set(PVW_DUPLICATE_FONT_FIRST ${CMAKE_BINARY_DIR}/tests/fonts/duplicates/first)
set(PVW_DUPLICATE_FONT_SECOND ${CMAKE_BINARY_DIR}/tests/fonts/duplicates/second)
set(PVW_DUPLICATE_FONT_SOURCE /usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf)

include(${CMAKE_CURRENT_LIST_DIR}/font_python.cmake)

set(pvw_duplicate_fonts)
foreach(font IN ITEMS revision-fixture-older revision-fixture-bold reissued-fixture-newer
                      tie-fixture-first unsigned-revision-fixture-low)
  list(APPEND pvw_duplicate_fonts ${PVW_DUPLICATE_FONT_FIRST}/${font}.ttf)
endforeach()
foreach(font IN ITEMS revision-fixture-alternate revision-fixture-newer reissued-fixture-older
                      tie-fixture-second tie-fixture-other unsigned-revision-fixture-high)
  list(APPEND pvw_duplicate_fonts ${PVW_DUPLICATE_FONT_SECOND}/${font}.ttf)
endforeach()
add_custom_command(
  OUTPUT ${pvw_duplicate_fonts}
  COMMAND ${PVW_FONT_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/make_duplicate_fonts.py
          ${PVW_DUPLICATE_FONT_SOURCE} ${PVW_DUPLICATE_FONT_FIRST} ${PVW_DUPLICATE_FONT_SECOND}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_duplicate_fonts.py
          ${CMAKE_CURRENT_LIST_DIR}/make_fixture_fonts.py ${PVW_DUPLICATE_FONT_SOURCE}
  COMMENT "Making the fixture fonts of faces installed twice"
  VERBATIM)
add_custom_target(pvw_duplicate_fonts DEPENDS ${pvw_duplicate_fonts})

if(DEFINED PVW_TEST_FONTCONFIG)
  set(PVW_DUPLICATE_FONTCONFIG ${CMAKE_BINARY_DIR}/tests/fonts/duplicate-fonts.conf)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/duplicate-fonts.conf.in ${PVW_DUPLICATE_FONTCONFIG}
                 @ONLY)
endif()

function(pvw_use_duplicate_fonts name)
  add_dependencies(${name} pvw_duplicate_fonts)
  target_compile_definitions(${name} PRIVATE
    PVW_DUPLICATE_FONT_FIRST="${PVW_DUPLICATE_FONT_FIRST}"
    PVW_DUPLICATE_FONT_SECOND="${PVW_DUPLICATE_FONT_SECOND}")
  if(DEFINED PVW_DUPLICATE_FONTCONFIG)
    target_compile_definitions(${name} PRIVATE
      PVW_DUPLICATE_FONTCONFIG="${PVW_DUPLICATE_FONTCONFIG}")
  endif()
endfunction()
