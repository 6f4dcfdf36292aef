# Cross-build for 64-bit Windows with Debian's mingw-w64, posix thread model
# (std::thread and std::mutex need it): g++-mingw-w64-x86-64-posix.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_FIND_ROOT_PATH=<prefix of the
#         mingw builds of libjpeg, libpng and GoogleTest> ...        (scripts/build-windows does this)
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set (CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set (CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)

# Libraries, headers and CMake packages from the mingw sysroot and the caller's
# prefix only; programs (juceaide) from the build machine.
list (APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE is a build-machine package (CMake scripts, module sources and a juceaide
# built for Linux, which is the host tool a cross-build needs); the root-path
# rules above would hide it from find_package.
set (JUCE_DIR /usr/lib/x86_64-linux-gnu/cmake/JUCE-7.0.5 CACHE PATH "Debian's JUCE CMake package")

# One self-contained .exe for a clean Windows: no libstdc++, libgcc or
# winpthread DLLs beside it. Whoever sets CMAKE_EXE_LINKER_FLAGS must keep this.
set (CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set (ZLIB_USE_STATIC_LIBS ON) # FindZLIB would otherwise take libz.dll.a

# RelWithDebInfo's debug information as line tables only: the installer takes
# the program stripped, and full debug information makes each compile a fifth
# longer (JUCE's GUI module: 78 s, 61 s with line tables). Set as the cache
# entries themselves: CMake would put its own -g after an _INIT value.
set (CMAKE_C_FLAGS_RELWITHDEBINFO   "-O2 -g1 -DNDEBUG" CACHE STRING "C flags of RelWithDebInfo builds")
set (CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG" CACHE STRING "C++ flags of RelWithDebInfo builds")
