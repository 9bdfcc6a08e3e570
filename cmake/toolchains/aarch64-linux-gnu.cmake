# Cross build for 64-bit ARM Linux (arm64), tested under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(percentile_triple aarch64-linux-gnu)
set(percentile_qemu qemu-aarch64)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake")
