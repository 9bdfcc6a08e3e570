# Shared part of the toolchain files for Linux on other machines, with
# Debian's cross compilers (g++-<triple>, whose C library is under
# /usr/<triple>); the program and its tests run under qemu-user. The including
# file sets CMAKE_SYSTEM_PROCESSOR, percentile_triple and percentile_qemu.
set(CMAKE_SYSTEM_NAME Linux)

find_program(PERCENTILE_CROSS_CXX NAMES ${percentile_triple}-g++)
if(NOT PERCENTILE_CROSS_CXX)
    message(FATAL_ERROR
        "No ${percentile_triple}-g++ to build for ${CMAKE_SYSTEM_PROCESSOR}: install "
        "g++-${percentile_triple} (sudo apt-get install g++-${percentile_triple}, or "
        "scripts/install-packages cross).")
endif()
set(CMAKE_CXX_COMPILER ${PERCENTILE_CROSS_CXX})

set(CMAKE_FIND_ROOT_PATH /usr/${percentile_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# qemu-user runs the machine's programs here, with the dynamic loader and
# shared libraries taken from the cross compiler's C library.
find_program(PERCENTILE_QEMU NAMES ${percentile_qemu} ${percentile_qemu}-static NO_CMAKE_FIND_ROOT_PATH)
if(PERCENTILE_QEMU)
    # Cached, so that the benchmarks find it too (bench/emulated_instructions.py).
    set(CMAKE_CROSSCOMPILING_EMULATOR "${PERCENTILE_QEMU};-L;/usr/${percentile_triple}"
        CACHE STRING "What runs the target's programs here")
endif()
