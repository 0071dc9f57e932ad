set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7)
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
  set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
endif()
set(CMAKE_C_COMPILER_TARGET arm-linux-gnueabihf) # read by Clang only
set(CMAKE_CXX_COMPILER_TARGET arm-linux-gnueabihf)
# A Cortex-A9 has NEON and VFPv3 and nothing newer: no fused multiply-add, no integer division.
# The tests learn that they run under qemu's emulation of user space, which cannot start threads
# in a child forked from a process with threads.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -cpu cortex-a9 -L /usr/arm-linux-gnueabihf
    -E QUIETFRAME_UNDER_QEMU_USER=1)
