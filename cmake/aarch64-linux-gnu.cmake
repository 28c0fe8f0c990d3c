# Cross-building for 64-bit ARM Linux with Debian's cross compiler, against
# the arm64 libraries of a multiarch installation; programs and tests run
# under qemu-aarch64 (tools/cross-test.sh installs all of it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# The arm64 libraries live in the host's /usr/lib/aarch64-linux-gnu; the
# host's own libraries must not be found.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# CTest and the test discovery run the programs through the emulator. The
# loader is the multiarch one in /lib, which belongs to the arm64 C library
# the programs find at run time; the cross compiler's own copy of the C
# library (qemu's -L /usr/aarch64-linux-gnu) is another build of it, and
# mixing the two hangs the first thread a program starts.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
