# veskar for 32-bit ARM Linux with hardware floating point (Debian armhf: ARMv7 and later).
# See linux-cross.cmake.
set(VESKAR_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(VESKAR_DEBIAN_ARCHITECTURE armhf)
set(VESKAR_QEMU_MACHINE arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
