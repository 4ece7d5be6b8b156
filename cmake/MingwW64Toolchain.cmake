# Cross-compiling the Windows programs on Debian with mingw-w64 (x86_64). The posix thread model
# of the compilers is the one with std::thread and std::mutex. Qt for Windows is found through
# CMAKE_PREFIX_PATH; its folder is added to the find-root path here, since packages are looked
# for only below the find roots.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${TARNWICK_QT_WINDOWS_DIR})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNWICK_QT_WINDOWS_DIR)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
