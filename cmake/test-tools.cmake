# What the tests need beyond a compiler: GoogleTest and Python 3 (the
# dialogue, key wait and failure checks are Python scripts), and in a cross
# build the emulator that runs the target's programs. Looked for only
# when the tests may be built. Without BUILD_TESTING given, the tests are
# built where these are found and left out, with a note, where they are not;
# -DBUILD_TESTING=ON insists and stops with the Debian packages to install.

set(percentile_test_packages "")
if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
    find_package(Python3 QUIET COMPONENTS Interpreter)
    if(NOT Python3_Interpreter_FOUND)
        list(APPEND percentile_test_packages python3)
    endif()
    # The dialogues make a comma-decimal locale with localedef, from the
    # locale sources of the package locales.
    if(CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux" AND NOT EXISTS /usr/share/i18n/locales/de_DE)
        list(APPEND percentile_test_packages locales)
    endif()
    if(CMAKE_CROSSCOMPILING)
        # No prebuilt GoogleTest for the target: tests/ builds Debian's copy
        # of its source.
        set(PERCENTILE_GOOGLETEST_SOURCE /usr/src/googletest
            CACHE PATH "GoogleTest's source, built for the target in cross builds")
        if(NOT EXISTS "${PERCENTILE_GOOGLETEST_SOURCE}/CMakeLists.txt")
            list(APPEND percentile_test_packages googletest)
        endif()
        # The tests run the target's programs through the emulator that the
        # toolchain file found: Wine for Windows, qemu-user for Linux.
        if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
            if(WIN32)
                list(APPEND percentile_test_packages wine64)
            else()
                list(APPEND percentile_test_packages qemu-user)
            endif()
        endif()
    else()
        find_package(GTest QUIET)
        if(NOT GTest_FOUND)
            list(APPEND percentile_test_packages libgtest-dev)
        endif()
    endif()
endif()
list(JOIN percentile_test_packages " " percentile_test_packages)
# The purposes of scripts/install-packages that list them.
if(NOT CMAKE_CROSSCOMPILING)
    set(percentile_test_purposes tests)
elseif(WIN32)
    set(percentile_test_purposes "tests windows")
else()
    set(percentile_test_purposes "tests cross")
endif()

if(NOT DEFINED BUILD_TESTING AND percentile_test_packages)
    message(STATUS "Tests not built: they need ${percentile_test_packages} "
                   "(scripts/install-packages ${percentile_test_purposes}, or as root apt-get install ${percentile_test_packages})")
    set(BUILD_TESTING OFF CACHE BOOL "Build the tests")
endif()
option(BUILD_TESTING "Build the tests" ON)
if(BUILD_TESTING AND percentile_test_packages)
    message(FATAL_ERROR
        "BUILD_TESTING is ON, but the tests need ${percentile_test_packages}: install them "
        "(scripts/install-packages ${percentile_test_purposes}, or as root apt-get install ${percentile_test_packages}) "
        "or configure with -DBUILD_TESTING=OFF to build the program alone.")
endif()
