# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix thread model, which Qt needs).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROZDILY_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROZDILY_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROZDILY_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ROZDILY_MINGW_TRIPLE}-windres)

# The prefix holding Qt and libjpeg for Windows comes from scripts/toolchain/windows; the
# environment carries it into try_compile projects, which do not see the caller's cache.
if(NOT ROZDILY_WINDOWS_PREFIX AND DEFINED ENV{ROZDILY_WINDOWS_PREFIX})
  set(ROZDILY_WINDOWS_PREFIX "$ENV{ROZDILY_WINDOWS_PREFIX}")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ROZDILY_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${ROZDILY_WINDOWS_PREFIX} /usr/${ROZDILY_MINGW_TRIPLE})
# Tools run here, on the build machine; libraries, headers and packages must be Windows ones.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
