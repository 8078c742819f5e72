# Cross-compiling for 64-bit ARM Linux with Debian's cross toolchain
# (g++-aarch64-linux-gnu) and its arm64 libraries (libcairo2-dev:arm64,
# libx11-dev:arm64 beside the build machine's own, multiarch):
#   cmake -S . -B build-aarch64 -G Ninja \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake \
#     -DZORV_GENERATORS_DIR=$PWD/build
# ZORV_GENERATORS_DIR names a native build folder where the build-time
# generators (pictures, tables, embedding) are built: a cross build cannot run
# its own. ZORV_AARCH64_CLANG=ON compiles with clang for the same target, on
# the GCC cross toolchain's headers, libraries and linker.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(ZORV_TRIPLE aarch64-linux-gnu)

# The compiler checks build small projects with this file again: they see
# only the variables listed here.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZORV_AARCH64_CLANG)

if(ZORV_AARCH64_CLANG)
  set(CMAKE_C_COMPILER clang)
  set(CMAKE_CXX_COMPILER clang++)
  set(CMAKE_C_COMPILER_TARGET ${ZORV_TRIPLE})
  set(CMAKE_CXX_COMPILER_TARGET ${ZORV_TRIPLE})
else()
  set(CMAKE_C_COMPILER ${ZORV_TRIPLE}-gcc)
  set(CMAKE_CXX_COMPILER ${ZORV_TRIPLE}-g++)
endif()

# The target's libraries: the cross toolchain's own folder and the multiarch
# folders, never the build machine's; programs (pkg-config, generators) are
# the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${ZORV_TRIPLE} /usr/lib/${ZORV_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Debian's wrapper reads the arm64 .pc files. Where the arm64 libraries are
# not installed, the build machine's pkg-config may be given instead: the
# headers are the same, so every file compiles, but nothing links.
set(PKG_CONFIG_EXECUTABLE ${ZORV_TRIPLE}-pkg-config CACHE FILEPATH "pkg-config for the target's libraries")
