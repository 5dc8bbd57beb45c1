# Cross-compiles vhpack and its tests for 64-bit Windows with the mingw-w64 toolchain (Debian
# packages g++-mingw-w64-x86-64 and libz-mingw-w64-dev; googletest for the tests, wine to run
# them: scripts/wine-test.sh).
#   cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#   cmake --build build-mingw
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_PREFIX x86_64-w64-mingw32)
# The posix thread model: std::thread (the batch's worker pool) needs it with GCC 12.
set(CMAKE_C_COMPILER ${MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable: zlib from its static archive (not the import library of
# zlib1.dll), and libstdc++, libgcc and winpthread linked in by -static, so that vhpack.exe
# imports only the system's own DLLs. --no-insert-timestamp leaves the link time out of the PE
# header (it is 0), so that the same sources and toolchain give the same executable bytes; the
# strip of cpack then writes SOURCE_DATE_EPOCH there, the one time of the archive.
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
