# Installation rules and CPack packages: a .deb and a .tar.gz on Linux, a .zip
# on Windows. Binaries are stripped, and the packages are reproducible: the
# same commit gives the same bytes, whatever the folder or the time of the
# build (see scripts/check-reproducible).

include(GNUInstallDirs)

set(PERCENTILE_MAINTAINER "the percentile authors <maintainers@percentile.example.org>"
    CACHE STRING "Maintainer named in the Debian package: \"Name <address>\"")

# Every date in the packages: SOURCE_DATE_EPOCH when set, as the
# reproducible-builds convention defines; otherwise the date of the newest
# entry of packaging/changelog, as Debian's own tools take it. Not the last
# commit's time: the same sources then give the same bytes in a git checkout
# or not, with git installed or not.
set(percentile_source_date_epoch "$ENV{SOURCE_DATE_EPOCH}")
if(percentile_source_date_epoch STREQUAL "")
    file(STRINGS "${PROJECT_SOURCE_DIR}/packaging/changelog" changelog_trailer
         REGEX "^ -- .*>  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*>  " "" changelog_date "${changelog_trailer}")
    execute_process(
        COMMAND date -u -d "${changelog_date}" +%s
        OUTPUT_VARIABLE percentile_source_date_epoch
        OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE date_status
    )
    if(NOT date_status EQUAL 0 OR NOT percentile_source_date_epoch MATCHES "^[0-9]+$")
        message(FATAL_ERROR "Cannot read the date of packaging/changelog's newest entry "
                            "(\"${changelog_date}\"); set SOURCE_DATE_EPOCH.")
    endif()
endif()

# The licence's text, in the machine-readable form of a Debian copyright file.
file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license_body)
string(REGEX REPLACE "^MIT License\n\nCopyright [^\n]*\n\n" "" license_body "${license_body}")
string(STRIP "${license_body}" license_body)
string(REPLACE "\n\n" "\n.\n" license_body "${license_body}")
string(REPLACE "\n" "\n " license_body "${license_body}")
configure_file(packaging/copyright.in copyright @ONLY)

if(WIN32)
    # The zip holds the program, the user's guide and the licence side by side.
    install(TARGETS percentile RUNTIME DESTINATION .)
    install(FILES docs/user-guide.md LICENSE DESTINATION .)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_SYSTEM_NAME windows-x86_64)
else()
    include(cmake/man-page.cmake)
    # Compressed as Debian wants them, without a name or time in the header.
    set(compressed_documents "")
    foreach(document ${percentile_man_page} "${PROJECT_SOURCE_DIR}/packaging/changelog")
        get_filename_component(name "${document}" NAME)
        set(compressed "${PROJECT_BINARY_DIR}/${name}.gz")
        add_custom_command(
            OUTPUT "${compressed}"
            COMMAND gzip -9 -n -c "${document}" > "${compressed}"
            DEPENDS "${document}"
            COMMENT "Compressing ${name}"
            VERBATIM
        )
        list(APPEND compressed_documents "${compressed}")
    endforeach()
    add_custom_target(percentile_documents ALL DEPENDS ${compressed_documents})

    install(TARGETS percentile RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
    if(percentile_man_page)
        install(FILES "${percentile_man_page}.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1")
    endif()
    install(FILES docs/user-guide.md LICENSE "${PROJECT_BINARY_DIR}/copyright"
                  "${PROJECT_BINARY_DIR}/changelog.gz"
            DESTINATION "${CMAKE_INSTALL_DOCDIR}")
    set(CPACK_GENERATOR TGZ DEB)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    set(CPACK_DEBIAN_PACKAGE_SECTION math)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PERCENTILE_MAINTAINER}")
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
endif()

set(CPACK_PACKAGE_VENDOR "the percentile authors")
set(CPACK_PACKAGE_CONTACT "${PERCENTILE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "interactive calculator of a percentile's position")
set(CPACK_PACKAGE_DESCRIPTION [=[
percentile is an interactive console program: from a percentile and a
number of values, typed at its prompts, it computes where that percentile
lies among the ordered values, prints it with a one-word verdict, and asks
whether to go round again. Entries may also come from a file or a pipe.

Its manual page, percentile(1), also installed as the user's guide, says how
entries are read and how the position is computed and printed.]=])
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DIRECTORY "${PROJECT_BINARY_DIR}/packages")
set(CPACK_STRIP_FILES ON)
set(CPACK_PERCENTILE_SOURCE_DATE_EPOCH "${percentile_source_date_epoch}")
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/cmake/cpack-options.cmake")
set(CPACK_PRE_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack-staging.cmake")
# Only packaging needs Python (packaging/normalize_archive.py): the program
# builds without it.
find_package(Python3 QUIET COMPONENTS Interpreter)
set(CPACK_PERCENTILE_PYTHON "${Python3_EXECUTABLE}")
set(CPACK_PERCENTILE_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_POST_BUILD_SCRIPTS "${PROJECT_SOURCE_DIR}/cmake/cpack-normalize.cmake")
include(CPack)
