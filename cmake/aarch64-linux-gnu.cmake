# Cross build for 64-bit Arm (Debian's arm64) on a Debian machine:
# g++-aarch64-linux-gnu, and the libraries as :arm64 packages through
# multiarch (`scripts/bootstrap.sh --cross-arm64` installs both). Programs
# built here run under qemu-aarch64, which finds the arm64 loader and
# libraries in the multiarch folders of the root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 CACHE STRING "runs the arm64 programs here")
set(KIRASO_DEB_HOST_ARCH arm64 CACHE STRING "the Debian architecture built for")

# Headers and libraries of the target from the multiarch folders only.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
