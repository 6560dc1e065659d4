# Cross-builds the Windows binaries (64-bit) with Debian's mingw-w64 compilers, and runs the
# Windows programs of the build under wine: the tests, and any build step that has to run a
# Windows program it just built (through CMAKE_CROSSCOMPILING_EMULATOR).
#
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-w64-x86_64.cmake
#
# The posix-thread flavour of the compiler: its C++ runtime has std::thread and std::mutex,
# which GoogleTest needs; the plug-in links that runtime statically and imports nothing of it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZEM_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZEM_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZEM_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZEM_MINGW_TARGET}-windres)
set(CMAKE_AR ${ZEM_MINGW_TARGET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${ZEM_MINGW_TARGET}-ranlib CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${ZEM_MINGW_TARGET}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${ZEM_MINGW_TARGET}-objcopy CACHE FILEPATH "")

# Libraries and headers come from the cross tree only; programs (cmake, wine) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ZEM_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each Windows program runs under wine in a prefix of its own (cmake/run-under-wine.sh).
if(NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/run-under-wine.sh)
endif()
