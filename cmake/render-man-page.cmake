# Run by the build (cmake -P): the man page from the user's guide, its one
# source. Its title line is made here from the version and the packages'
# date; go-md2man turns the Markdown into roff, and the few characters
# beyond ASCII that the guide uses become groff's own names for them.
#   -DGO_MD2MAN=... -DGUIDE=docs/user-guide.md -DPAGE=percentile.1
#   -DVERSION=1.0.0 -DDATE_EPOCH=<seconds>
set(ENV{SOURCE_DATE_EPOCH} "${DATE_EPOCH}")
string(TIMESTAMP date "%Y-%m-%d" UTC)
file(READ "${GUIDE}" guide)
file(WRITE "${PAGE}.md"
     "% PERCENTILE 1 \"${date}\" \"percentile ${VERSION}\" \"User Commands\"\n\n${guide}")
execute_process(COMMAND "${GO_MD2MAN}" -in "${PAGE}.md" -out "${PAGE}.roff"
                RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "go-md2man failed on ${GUIDE} (status ${status}): ${errors}")
endif()
file(READ "${PAGE}.roff" page)
string(REPLACE "⋅" "\\(md" page "${page}")
# The NAME line as man's whatis wants it: the name, an escaped dash, the summary.
string(REGEX REPLACE "\n\\.SH NAME\n\\.PP\npercentile - " "\n.SH NAME\n.PP\npercentile \\\\- "
       page "${page}")
file(WRITE "${PAGE}" "${page}")
file(REMOVE "${PAGE}.md" "${PAGE}.roff")
