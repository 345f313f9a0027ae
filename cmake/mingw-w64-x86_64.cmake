# CMake toolchain for 64-bit Windows with Debian's mingw-w64 (GCC, posix thread model).
# Used both to cross-build Qt (scripts/windows/build-qt) and to build programs against it:
#   cmake -S . -B build-win -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DCMAKE_PREFIX_PATH=<the cached Qt that build-qt prints> -DQT_HOST_PATH=/usr
# The posix compilers are needed: the win32 thread model has no std::thread / std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Look for headers and libraries only in the mingw sysroot and the prefixes given (the cached
# Qt); programs (moc, rcc, …) come from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
# In ONLY mode CMake would look for the prefixes given under the sysroot; make each a root.
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH "${prefix}")
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Link libgcc, libstdc++ and winpthread into the executable, so it imports only Windows' own
# DLLs instead of needing libgcc_s_seh-1.dll, libstdc++-6.dll and libwinpthread-1.dll beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Run cross-built test programs under wine (ctest, try_run).
find_program(PELORA_WINE_LAUNCHER NAMES wine PATHS ${CMAKE_CURRENT_LIST_DIR}/../scripts/windows
             NO_DEFAULT_PATH)
if(PELORA_WINE_LAUNCHER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PELORA_WINE_LAUNCHER})
endif()
