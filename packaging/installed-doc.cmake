# Writes OUTPUT, the text of the Markdown file INPUT as the package installs
# it, and OUTPUT.gz, the same compressed: a link to another of the installed
# Markdown files DOCS (their paths in SOURCE_DIR, separated by "|") leads to
# its compressed name ("docs/performance.md" becomes "docs/performance.md.gz",
# an anchor kept), so that it resolves among the installed files.
#   cmake -DGZIP=gzip -DSOURCE_DIR=. "-DDOCS=README.md|docs/performance.md" -DINPUT=README.md
#     -DOUTPUT=doc/README.md -P installed-doc.cmake
file(READ ${INPUT} text)
get_filename_component(folder ${INPUT} DIRECTORY)
string(REPLACE "|" ";" docs "${DOCS}")
foreach(doc IN LISTS docs)
  file(RELATIVE_PATH link ${folder} ${SOURCE_DIR}/${doc})
  string(REPLACE "](${link})" "](${link}.gz)" text "${text}")
  string(REPLACE "](${link}#" "](${link}.gz#" text "${text}")
endforeach()
file(WRITE ${OUTPUT} "${text}")
execute_process(COMMAND ${GZIP} -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz COMMAND_ERROR_IS_FATAL ANY)
