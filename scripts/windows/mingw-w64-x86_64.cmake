# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix threads, which
# std::thread needs). Libraries built for Windows are looked up only under the
# MinGW sysroot and the prefix named by the environment's QC_WINDOWS_DEPS.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_qc_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_qc_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_qc_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_qc_triplet}-windres)
set(CMAKE_AR ${_qc_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_qc_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

# QC_WINDOWS_DEPS: the prefix where build-windows.sh installs the libraries it
# cross-builds (libpng, libjpeg-turbo).
set(CMAKE_FIND_ROOT_PATH /usr/${_qc_triplet} $ENV{QC_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
