# The man page, rendered from the user's guide (docs/user-guide.md, its one
# source) by go-md2man when it is found. The program builds without it; the
# Linux packages need it (cmake/cpack-staging.cmake stops without the page).
# Sets percentile_man_page to the rendered page, or to "" without go-md2man.
find_program(PERCENTILE_GO_MD2MAN go-md2man)
if(NOT PERCENTILE_GO_MD2MAN)
    set(percentile_man_page "")
    message(STATUS "go-md2man not found: the man page is not built, and the packages "
                   "cannot be made (apt-get install go-md2man)")
    return()
endif()
set(percentile_man_page "${PROJECT_BINARY_DIR}/percentile.1")
add_custom_command(
    OUTPUT "${percentile_man_page}"
    COMMAND "${CMAKE_COMMAND}" -DGO_MD2MAN=${PERCENTILE_GO_MD2MAN}
            -DGUIDE=${PROJECT_SOURCE_DIR}/docs/user-guide.md -DPAGE=${percentile_man_page}
            -DVERSION=${PROJECT_VERSION} -DDATE_EPOCH=${percentile_source_date_epoch}
            -P "${PROJECT_SOURCE_DIR}/cmake/render-man-page.cmake"
    DEPENDS "${PROJECT_SOURCE_DIR}/docs/user-guide.md"
            "${PROJECT_SOURCE_DIR}/cmake/render-man-page.cmake"
            "${PROJECT_SOURCE_DIR}/packaging/changelog"
    COMMENT "Rendering the man page from docs/user-guide.md"
    VERBATIM
)
