# Cross build of veskar for another Linux machine with Debian's cross compilers. Included by
# the per-machine files (linux-arm64.cmake, ...), which set VESKAR_CROSS_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR, VESKAR_DEBIAN_ARCHITECTURE and VESKAR_QEMU_MACHINE first.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${VESKAR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VESKAR_CROSS_TRIPLET}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${VESKAR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links statically, as the release build links veskar: the test programs then
# run under qemu-user without the target's shared libraries.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under qemu-user (Debian's qemu-user package).
find_program(VESKAR_QEMU_USER qemu-${VESKAR_QEMU_MACHINE} PATHS /usr/bin)
if(VESKAR_QEMU_USER)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VESKAR_QEMU_USER})
endif()
