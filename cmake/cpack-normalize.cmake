# Run by cpack on the packages it has made. Its .tar.gz and .zip list the
# files in the order the file system gives and record the builder as owner:
# rewrite them in name order, owned by root, stamped with SOURCE_DATE_EPOCH.
# The .deb's inner archives are made that way already, but its outer archive
# records the modes of the files cpack wrote, which follow the umask: its
# members are given fixed modes.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    if(package MATCHES "\\.(tar\\.gz|zip|deb)$")
        if(NOT CPACK_PERCENTILE_PYTHON)
            message(FATAL_ERROR "The packages are normalized by Python 3, which "
                                "was not found at configure time: scripts/install-packages packages, then "
                                "configure again.")
        endif()
        execute_process(
            COMMAND "${CPACK_PERCENTILE_PYTHON}"
                    "${CPACK_PERCENTILE_SOURCE_DIR}/packaging/normalize_archive.py"
                    "${package}" "$ENV{SOURCE_DATE_EPOCH}"
            RESULT_VARIABLE status
        )
        if(NOT status EQUAL 0)
            message(FATAL_ERROR "could not normalize ${package}")
        endif()
    endif()
endforeach()
