# Cross build for IBM Z Linux (s390x), a big-endian 64-bit machine, tested
# under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(percentile_triple s390x-linux-gnu)
set(percentile_qemu qemu-s390x)
include("${CMAKE_CURRENT_LIST_DIR}/debian-cross-linux.cmake")
