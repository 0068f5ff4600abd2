# The Linux build as a package: what `cmake --install` installs, as a .tar.gz (cpack -G TGZ) and,
# where dpkg-deb is at hand, a Debian package (cpack -G DEB). `cpack` in the build folder makes
# both.
#
# The .deb installs under /usr with the build's libdir: a build configured with
# -DCMAKE_INSTALL_PREFIX=/usr has Debian's (lib/x86_64-linux-gnu), one configured for another
# prefix has lib/. Its dependencies are the system libraries the programs and libraries link,
# found by dpkg-shlibdeps; the fonts the preview draws with by default are recommended.
set(PVW_PACKAGE_MAINTAINER "PVW Developers <dev@pvw.local>"
    CACHE STRING "The maintainer named in the packages")

set(CPACK_PACKAGE_NAME pvwpreview)
set(CPACK_PACKAGE_VENDOR "PVW Developers")
set(CPACK_PACKAGE_CONTACT ${PVW_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Secret-numbering preview plug-in of a printer driver's settings dialog")
set(CPACK_PACKAGE_DESCRIPTION
    "The preview plug-in paints a small picture of how the secret numbering will print. It runs on \
libpvwplatform, a subset of the Windows GDI, USER and kernel API on FreeType, HarfBuzz and \
fontconfig, whose headers, CMake package and pkg-config file are included. pvw-render paints a \
preview into a PNG file; pvw-studio serves it to a browser.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR})
# Stripped, as Debian ships binaries: the unwind tables the fault containment needs stay, the
# debugging information goes.
set(CPACK_STRIP_FILES ON)

set(CPACK_GENERATOR TGZ)
find_program(PVW_DPKG_DEB dpkg-deb)
find_program(PVW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PVW_DPKG_DEB AND PVW_DPKG_SHLIBDEPS)
  list(APPEND CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The plug-in and the tools find libpvwplatform through their run path; dpkg-shlibdeps is told
# where it lies in the package so that it does not look for it among the system's packages.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_INSTALL_LIBDIR})
# The shlibs file names libpvwplatform.so.1 for packages that link it, satisfied by this version or
# a later one of the same major version; ldconfig runs when the package is installed or removed.
# (CPack warns that the plug-in has no soname: it is a module, and it is right that it has none.)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, fonts-ipafont-gothic")

include(CPack)
