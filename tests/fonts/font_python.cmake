# PVW_FONT_PYTHON: the Python 3 that makes the fixture fonts, with fonttools. Debian's own Python
# has the fonttools package, whatever else comes first on PATH.
find_program(PVW_FONT_PYTHON NAMES python3 PATHS /usr/bin NO_DEFAULT_PATH)
find_program(PVW_FONT_PYTHON NAMES python3)
execute_process(COMMAND ${PVW_FONT_PYTHON} -c "import fontTools" RESULT_VARIABLE pvw_fonttools
                OUTPUT_QUIET ERROR_QUIET)
if(NOT pvw_fonttools EQUAL 0)
  message(FATAL_ERROR "The fixture fonts need Python 3 with fonttools (python3-fonttools): "
                      "run scripts/setup.sh")
endif()
