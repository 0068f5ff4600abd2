# One step of the install test (tests/install/CMakeLists.txt), run with cmake -P:
#   MODE=install        installs the build into TEST_FOLDER/prefix, anew
#   MODE=cmake_package  builds and runs the host program as a CMake project on the package
#   MODE=pkg_config     builds and runs it with the compiler and pkg-config's flags alone
#   MODE=c_host         builds the C host (c_host.c, as C11: the platform layer's windows.h needs
#                       it) with pkg-config's flags and paints through the installed plug-in
#   MODE=c89_header     compiles the C host as C89 with MinGW-w64 against the installed header
#   MODE=render         runs the installed bin/pvw-render with the installed plug-in
#   MODE=package        makes the .tar.gz with cpack, checks what it holds and paints from it
cmake_policy(VERSION 3.25)
set(prefix ${TEST_FOLDER}/prefix)
set(work ${TEST_FOLDER}/${MODE})
# The plug-in the host programs load by path.
set(installed_plugin ${prefix}/${LIBDIR}/pvwpreview/libpvwpreview.so)

# run(COMMAND...): runs a command, fails the test with its output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command}\nfailed (${status}):\n${output}")
  endif()
  message(STATUS "${output}")
endfunction()

# The program must have run the installed library, not one it found elsewhere.
# ldd is given the file a link points to: run through a link, the loader takes the folder of the
# file itself as $ORIGIN, ldd would take the link's.
function(check_uses_installed_library program)
  set(root ${prefix})
  if(ARGC GREATER 1)
    set(root ${ARGV1})
  endif()
  file(REAL_PATH ${program} program)
  execute_process(COMMAND ldd ${program} OUTPUT_VARIABLE libraries)
  string(REGEX MATCH "libpvwplatform[^\n]*=> ([^ \n]+)" line "${libraries}")
  file(REAL_PATH "${CMAKE_MATCH_1}" library)
  file(REAL_PATH "${root}" real_root)
  cmake_path(IS_PREFIX real_root "${library}" inside)
  if(NOT inside)
    message(FATAL_ERROR "${program} loads libpvwplatform from outside ${root}:\n${libraries}")
  endif()
endfunction()

# The pkg-config flags of pvwplatform in the installed prefix, into cflags and libs, each folder
# they name checked to lie in the prefix.
function(read_pkg_config_flags)
  find_program(pkg_config pkg-config REQUIRED)
  set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
  foreach(query IN ITEMS cflags libs)
    execute_process(COMMAND ${pkg_config} --${query} pvwplatform RESULT_VARIABLE status
                    OUTPUT_VARIABLE ${query} OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "pkg-config does not know pvwplatform in $ENV{PKG_CONFIG_PATH}")
    endif()
    separate_arguments(${query} UNIX_COMMAND "${${query}}")
  endforeach()
  execute_process(COMMAND ${pkg_config} --variable=libdir pvwplatform
                  OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
  # Every folder pkg-config names must lie in the prefix the file was installed into.
  foreach(flag IN LISTS cflags libs)
    if(flag MATCHES "^-[IL](.*)")
      cmake_path(IS_PREFIX prefix "${CMAKE_MATCH_1}" NORMALIZE inside)
      if(NOT inside)
        message(FATAL_ERROR "pkg-config points outside ${prefix}: ${flag}")
      endif()
    endif()
  endforeach()
  set(cflags ${cflags} PARENT_SCOPE)
  set(libs ${libs} PARENT_SCOPE)
  set(libdir ${libdir} PARENT_SCOPE)
endfunction()

# build_with_pkg_config(PROGRAM SOURCE COMPILER [OPTION...]): compiles SOURCE into work/PROGRAM
# with pkg-config's flags of the installed pvwplatform alone, runs it on the installed plug-in and
# checks that it ran the installed library.
function(build_with_pkg_config program source)
  read_pkg_config_flags()
  separate_arguments(flags UNIX_COMMAND "${FLAGS}")
  run(${ARGN} ${flags} ${cflags} ${SOURCE_FOLDER}/${source} ${libs} -Wl,-rpath,${libdir}
      -o ${work}/${program})
  run(${work}/${program} ${installed_plugin})
  check_uses_installed_library(${work}/${program})
endfunction()

# The dynamic section entries of kind (NEEDED, SONAME) of an ELF file, as a list.
function(read_elf_entries file kind out)
  execute_process(COMMAND readelf -d ${file} OUTPUT_VARIABLE dynamic RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "readelf cannot read ${file}")
  endif()
  string(REGEX MATCHALL "\\(${kind}\\)[^[]*\\[[^]]*\\]" lines "${dynamic}")
  set(entries)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ".*\\[([^]]*)\\]" "\\1" entry "${line}")
    list(APPEND entries ${entry})
  endforeach()
  set(${out} ${entries} PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work})

if(MODE STREQUAL "install")
  file(REMOVE_RECURSE ${prefix})
  run(${CMAKE_COMMAND} --install ${BUILD_FOLDER} --prefix ${prefix})
  foreach(file IN ITEMS bin/pvw-render ${LIBDIR}/pvwpreview/pvw-render
                        ${LIBDIR}/pvwpreview/libpvwpreview.so ${LIBDIR}/libpvwplatform.so
                        ${LIBDIR}/libpvwplatform.so.${MAJOR} include/pvwplatform/windows.h
                        include/pvwpreview.h ${LIBDIR}/cmake/PvwPlatform/PvwPlatformConfig.cmake
                        ${LIBDIR}/pkgconfig/pvwplatform.pc)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "not installed: ${prefix}/${file}")
    endif()
  endforeach()

elseif(MODE STREQUAL "cmake_package")
  run(${CMAKE_COMMAND} -S ${SOURCE_FOLDER}/consumer -B ${work}
      -DCMAKE_CXX_COMPILER=${CXX} "-DCMAKE_CXX_FLAGS=${FLAGS}"
      -DCMAKE_PREFIX_PATH=${prefix} -DPVW_EXPECTED_PREFIX=${prefix}
      -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF)
  run(${CMAKE_COMMAND} --build ${work})
  run(${work}/paint_check ${installed_plugin})
  check_uses_installed_library(${work}/paint_check)
  # A host that asks for the next major version must not get this one: its SONAME differs.
  math(EXPR next "${MAJOR} + 1")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_FOLDER}/consumer -B ${work}-${next}
                          -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix}
                          -DPVW_EXPECTED_PREFIX=${prefix} -DPVW_ASKED_VERSION=${next}
                          -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
                  RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${work}-${next})
  if(status EQUAL 0 OR NOT output MATCHES "compatible with requested version")
    message(FATAL_ERROR "find_package(PvwPlatform ${next}) did not refuse version ${MAJOR}:\n${output}")
  endif()

elseif(MODE STREQUAL "pkg_config")
  build_with_pkg_config(paint_check paint_check.cpp ${CXX} -std=c++20)

elseif(MODE STREQUAL "c_host")
  build_with_pkg_config(c_host c_host.c ${CC} -std=c11 -pedantic -Wall -Wextra -Werror)

elseif(MODE STREQUAL "c89_header")
  if(NOT MINGW_CC)
    message("SKIPPED: no MinGW-w64 C compiler (x86_64-w64-mingw32-gcc) to compile the header as C89")
    return()
  endif()
  # The installed include folder alone: <windows.h> is MinGW-w64's, not the platform layer's.
  foreach(linking IN ITEMS "" -DPVW_LINK_IMPORT_LIBRARY)
    run(${MINGW_CC} -std=c89 -pedantic -Wall -Wextra -Werror ${linking} -I${prefix}/include
        -c ${SOURCE_FOLDER}/c_host.c -o ${work}/c_host.obj)
  endforeach()

elseif(MODE STREQUAL "render")
  run(${prefix}/bin/pvw-render --output ${work}/preview.png)
  if(NOT EXISTS ${work}/preview.png)
    message(FATAL_ERROR "the installed pvw-render wrote no ${work}/preview.png")
  endif()
  check_uses_installed_library(${prefix}/bin/pvw-render)

elseif(MODE STREQUAL "package")
  run(cpack -G TGZ --config ${BUILD_FOLDER}/CPackConfig.cmake -B ${work})
  file(GLOB archives ${work}/*.tar.gz)
  list(LENGTH archives count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "cpack made ${count} archives in ${work}: ${archives}")
  endif()
  set(unpacked ${work}/unpacked)
  file(MAKE_DIRECTORY ${unpacked})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xzf ${archives} WORKING_DIRECTORY ${unpacked}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cannot unpack ${archives}")
  endif()
  # One folder named for the package, holding the tree `cmake --install` makes.
  file(GLOB roots LIST_DIRECTORIES true ${unpacked}/*)
  list(LENGTH roots count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "the archive holds ${count} top folders, not one: ${roots}")
  endif()
  set(root ${roots})
  file(GLOB_RECURSE packed LIST_DIRECTORIES false RELATIVE ${root} ${root}/*)
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(SORT packed)
  list(SORT installed)
  if(NOT packed STREQUAL installed)
    set(only_packed ${packed})
    list(REMOVE_ITEM only_packed ${installed})
    set(only_installed ${installed})
    list(REMOVE_ITEM only_installed ${packed})
    message(FATAL_ERROR "the archive and the install differ:\n"
                        "  only in the archive: ${only_packed}\n"
                        "  only installed: ${only_installed}")
  endif()
  # Debian's way: the platform library under its SONAME, the name links to it, the name of the
  # major version in what links it; the plug-in a module without a SONAME.
  set(platform ${root}/${LIBDIR}/libpvwplatform.so)
  foreach(link IN ITEMS ${platform} ${platform}.${MAJOR})
    if(NOT IS_SYMLINK ${link})
      message(FATAL_ERROR "${link} is not a link")
    endif()
  endforeach()
  file(GLOB platform_files ${platform}.${MAJOR}.*)
  list(LENGTH platform_files count)
  if(NOT count EQUAL 1 OR IS_SYMLINK ${platform_files})
    message(FATAL_ERROR "no one versioned file libpvwplatform.so.${MAJOR}.*: ${platform_files}")
  endif()
  file(REAL_PATH ${platform} target)
  if(NOT target STREQUAL platform_files)
    message(FATAL_ERROR "libpvwplatform.so leads to ${target}, not ${platform_files}")
  endif()
  read_elf_entries(${platform_files} SONAME soname)
  if(NOT soname STREQUAL "libpvwplatform.so.${MAJOR}")
    message(FATAL_ERROR "libpvwplatform's SONAME is \"${soname}\", not libpvwplatform.so.${MAJOR}")
  endif()
  set(plugin ${root}/${LIBDIR}/pvwpreview/libpvwpreview.so)
  read_elf_entries(${plugin} SONAME soname)
  if(soname)
    message(FATAL_ERROR "the plug-in, a module, has the SONAME ${soname}")
  endif()
  foreach(file IN ITEMS ${plugin} ${root}/${LIBDIR}/pvwpreview/pvw-render)
    read_elf_entries(${file} NEEDED needed)
    if(NOT "libpvwplatform.so.${MAJOR}" IN_LIST needed)
      message(FATAL_ERROR "${file} does not need libpvwplatform.so.${MAJOR}: ${needed}")
    endif()
  endforeach()
  # Unpacked anywhere, the tree works: pvw-render paints with the plug-in and library beside it.
  run(${root}/bin/pvw-render --output ${work}/preview.png)
  if(NOT EXISTS ${work}/preview.png)
    message(FATAL_ERROR "the unpacked pvw-render wrote no ${work}/preview.png")
  endif()
  check_uses_installed_library(${root}/bin/pvw-render ${root})

else()
  message(FATAL_ERROR "check_install.cmake: unknown MODE ${MODE}")
endif()
