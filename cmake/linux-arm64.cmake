# veskar for 64-bit ARM Linux (Debian arm64, Raspberry Pi OS 64-bit). See linux-cross.cmake.
set(VESKAR_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VESKAR_DEBIAN_ARCHITECTURE arm64)
set(VESKAR_QEMU_MACHINE aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
