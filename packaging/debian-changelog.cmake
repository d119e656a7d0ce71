# Writes OUTPUT, the Debian changelog made by debian-changelog.awk from
# INPUT (CHANGELOG.md), and OUTPUT.gz, the same compressed; fails the build
# when the script fails.
#   cmake -DAWK=awk -DSCRIPT=debian-changelog.awk -DPACKAGE=NAME -DVERSION=1.1.0
#     "-DCONTACT=NAME <ADDRESS>" -DGZIP=gzip -DINPUT=CHANGELOG.md -DOUTPUT=changelog -P debian-changelog.cmake
execute_process(COMMAND ${AWK} -f ${SCRIPT} -v package=${PACKAGE} -v version=${VERSION} -v contact=${CONTACT} ${INPUT}
  OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "The Debian changelog could not be made from ${INPUT}")
endif()
execute_process(COMMAND ${GZIP} -9nc ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz COMMAND_ERROR_IS_FATAL ANY)
