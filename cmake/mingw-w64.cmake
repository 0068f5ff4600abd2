# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX threading flavour, whose C++
# runtime has std::thread and friends), against the Windows headers and import libraries it ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PVW_MINGW_TRIPLE x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${PVW_MINGW_TRIPLE}-gcc-posix ${PVW_MINGW_TRIPLE}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${PVW_MINGW_TRIPLE}-g++-posix ${PVW_MINGW_TRIPLE}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${PVW_MINGW_TRIPLE}-windres)
find_program(CMAKE_OBJDUMP NAMES ${PVW_MINGW_TRIPLE}-objdump)

# Headers and libraries come from the cross sysroot only; build tools still come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${PVW_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
