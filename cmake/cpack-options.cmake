# Read by cpack before it builds each package.

# CPack stamps every archive entry with SOURCE_DATE_EPOCH when it is set:
# give it the time chosen at configure time when the caller set none.
if("$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${CPACK_PERCENTILE_SOURCE_DATE_EPOCH}")
endif()
