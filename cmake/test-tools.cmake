# What the tests need beyond a compiler: GoogleTest and Python 3 (the
# dialogue, key wait and failure checks are Python scripts), and in a cross
# build the emulator that runs the target's programs. Looked for only
# when the tests may be built. Without BUILD_TESTING given, the tests are
# built where these are found and left out, with a note, where they are not;
# -DBUILD_TESTING=ON insists and stops with the Debian packages to install.

set(percentile_test_packages "")
if(NOT DEFINED BUILD_TESTING OR BUILD_TESTING)
    find_package(Python3 QUIET COMPONENTS Interpreter)
    # The checks written in Python run on pytest and its plugins, from
    # Debian's packages (module: package). Debian installs them for its own
    # python3: where the first python3 found lacks them (another Python
    # earlier in PATH), Debian's is taken when it has them.
    set(percentile_python_modules
        pytest:python3-pytest xdist:python3-pytest-xdist pytest_timeout:python3-pytest-timeout
        hypothesis:python3-hypothesis pexpect:python3-pexpect)
    function(percentile_missing_python_packages interpreter result)
        set(missing "")
        foreach(pair IN LISTS percentile_python_modules)
            string(REPLACE ":" ";" pair "${pair}")
            list(GET pair 0 module)
            list(GET pair 1 package)
            execute_process(COMMAND "${interpreter}" -c "import ${module}"
                            RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
            if(failed)
                list(APPEND missing ${package})
            endif()
        endforeach()
        set(${result} "${missing}" PARENT_SCOPE)
    endfunction()
    if(NOT Python3_Interpreter_FOUND)
        list(APPEND percentile_test_packages python3)
    else()
        percentile_missing_python_packages("${Python3_EXECUTABLE}" missing_python_packages)
        if(missing_python_packages AND NOT Python3_EXECUTABLE STREQUAL "/usr/bin/python3"
           AND EXISTS /usr/bin/python3)
            percentile_missing_python_packages(/usr/bin/python3 missing_for_debian)
            if(NOT missing_for_debian)
                message(STATUS "${Python3_EXECUTABLE} lacks ${missing_python_packages}: "
                               "the checks run on /usr/bin/python3")
                set(Python3_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "" FORCE)
                set(Python3_EXECUTABLE /usr/bin/python3)
                set(missing_python_packages "")
            endif()
        endif()
        list(APPEND percentile_test_packages ${missing_python_packages})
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
