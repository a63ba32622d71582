# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (posix thread model, which
# gives std::thread and std::mutex). Used by scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MOX_MINGW_HOST x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MOX_MINGW_HOST}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MOX_MINGW_HOST}-g++-posix)
set(CMAKE_RC_COMPILER ${MOX_MINGW_HOST}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${MOX_MINGW_HOST})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
# Tests and tools run under Wine (scripts/wine.sh).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh)
# pkg-config must not see the build machine's own libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${MOX_MINGW_HOST}/lib/pkgconfig)
