# Cross toolchain for 64-bit Windows: Debian's MinGW-w64 (posix threads, for
# std::thread and C++20), with the prefix the cache script fills searched
# before anything of the host.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)
set(CMAKE_AR ${_triple}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_triple}-ranlib CACHE FILEPATH "")

# SUVELAR_WIN_PREFIX: the cached Qt, libjpeg-turbo, libxlsxwriter and
# GoogleTest; passed on to try_compile projects too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SUVELAR_WIN_PREFIX)
if(NOT SUVELAR_WIN_PREFIX AND DEFINED ENV{SUVELAR_WIN_PREFIX})
    set(SUVELAR_WIN_PREFIX $ENV{SUVELAR_WIN_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${SUVELAR_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt for Windows runs its tools (moc, rcc, uic) from the host's Qt, Debian's qt6-base-dev.
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)

# pkg-config must read the Windows prefix, never the host's .pc files.
if(SUVELAR_WIN_PREFIX)
    set(ENV{PKG_CONFIG_LIBDIR} ${SUVELAR_WIN_PREFIX}/lib/pkgconfig)
    set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()

# The build's own tools and the tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_COMMAND} -E env SUVELAR_WIN_PREFIX=${SUVELAR_WIN_PREFIX}
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
