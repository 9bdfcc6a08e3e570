# Run by cpack on the staged files, before it archives them. Directories
# that the installation created implicitly carry the builder's umask: give
# them all the same mode, so that the packages do not depend on it.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(entry IN LISTS entries)
    if(IS_DIRECTORY "${entry}")
        file(CHMOD "${entry}" DIRECTORY_PERMISSIONS
             OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
    endif()
endforeach()

# The .deb's dependencies are found by dpkg-shlibdeps (package dpkg-dev),
# which CPack runs after `file` (package file) has told it the program is
# an ELF binary: name both, and how to install them, before CPack stops on
# the first one missing. Found on PATH, as a builder's shell finds them (the
# system's folders, which CPack adds to the search, are on it).
if(CPACK_GENERATOR STREQUAL "DEB")
    find_program(percentile_file file NO_CMAKE_SYSTEM_PATH)
    find_program(percentile_dpkg_shlibdeps dpkg-shlibdeps NO_CMAKE_SYSTEM_PATH)
    if(NOT percentile_file OR NOT percentile_dpkg_shlibdeps)
        message(FATAL_ERROR "The Debian package needs the programs file and dpkg-shlibdeps "
                            "(the packages file and dpkg-dev): scripts/install-packages "
                            "packages, or as root apt-get install file dpkg-dev.")
    endif()
endif()

# The Linux packages hold the man page, which the build renders only when it
# finds go-md2man: stop rather than package without it.
list(FILTER entries INCLUDE REGEX "/man1/percentile\\.1\\.gz$")
if(NOT CPACK_GENERATOR STREQUAL "ZIP" AND NOT entries)
    message(FATAL_ERROR "The packages hold the man page, which the build renders with go-md2man "
                        "(package go-md2man): scripts/install-packages packages, or as root "
                        "apt-get install go-md2man; then configure again.")
endif()
