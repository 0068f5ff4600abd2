# Checks that try the plug-in as a hostile host would, each configured in a build folder of its own
# (scripts/fuzz.sh, scripts/soak.sh and the thread test's CTest label "threads"):
#   PVW_FUZZ  libFuzzer targets (tests/fuzz/) with AddressSanitizer and UndefinedBehaviorSanitizer;
#             needs clang (CC=clang-14 CXX=clang++-14)
#   PVW_TSAN  the thread test (tests/threads/) under ThreadSanitizer
#   PVW_SOAK  the soak program (tests/threads/soak.cpp), built with optimisation and no sanitizer
# Included before the project's folders, so that the instrumentation reaches the platform layer and
# the plug-in.
option(PVW_FUZZ "Build the libFuzzer targets (clang only)" OFF)
option(PVW_TSAN "Build the thread test with ThreadSanitizer" OFF)
option(PVW_SOAK "Build the soak program" OFF)

if((PVW_FUZZ OR PVW_TSAN OR PVW_SOAK) AND CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "PVW_FUZZ, PVW_TSAN and PVW_SOAK are checks of the Linux build")
endif()
if(PVW_FUZZ AND PVW_TSAN)
  message(FATAL_ERROR "PVW_FUZZ and PVW_TSAN need build folders of their own")
endif()
if((PVW_FUZZ OR PVW_TSAN) AND PVW_SANITIZE)
  message(FATAL_ERROR "PVW_FUZZ and PVW_TSAN bring their own sanitizers; leave PVW_SANITIZE off")
endif()

if(PVW_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "PVW_FUZZ needs clang: configure with CC=clang-14 CXX=clang++-14")
  endif()
  # Coverage for the fuzzer's guidance in every library (the fuzzer's own runtime is linked into
  # the fuzz targets alone). -fsanitize=function is left out: a host calls the exports through
  # pointers of its own declaration, with a node type of its own of the same layout, and clang's
  # check of the callee's C++ type would call that wrong.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function
                      -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(PVW_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# The checks see the pinned fonts only, as the tests do.
if(PVW_FUZZ OR PVW_TSAN OR PVW_SOAK)
  set(PVW_CHECK_FONTCONFIG ${CMAKE_BINARY_DIR}/checks/fonts.conf)
  configure_file(${PROJECT_SOURCE_DIR}/tests/fonts/fonts.conf.in ${PVW_CHECK_FONTCONFIG} @ONLY)
endif()
# The check targets name the project's libraries before these exist; CMake resolves the names when
# it generates the build.
if(PVW_FUZZ)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/fuzz ${CMAKE_BINARY_DIR}/tests/fuzz)
  # With clang the sanitizers' and the fuzzer's hooks come from the executable that loads the
  # plug-in, so the plug-in library cannot have every symbol defined at its own link. The library
  # is made later, so this waits for the end of the top-level folder.
  cmake_language(DEFER CALL target_link_libraries pvwpreview PRIVATE -Wl,-z,undefs)
endif()
if(PVW_TSAN)
  # The thread test is a CTest test (label "threads") even when the other tests are not built.
  enable_testing()
endif()
if(PVW_TSAN OR PVW_SOAK)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/threads ${CMAKE_BINARY_DIR}/tests/threads)
endif()
