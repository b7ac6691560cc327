# veskar for 32-bit PC Linux (Debian i386: i686 and later). See linux-cross.cmake.
set(VESKAR_CROSS_TRIPLET i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VESKAR_DEBIAN_ARCHITECTURE i386)
set(VESKAR_QEMU_MACHINE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
