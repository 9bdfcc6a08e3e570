# Cross build for 32-bit ARM Linux with hardware floating point (armhf),
# tested under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(percentile_triple arm-linux-gnueabihf)
set(percentile_qemu qemu-arm)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake")
