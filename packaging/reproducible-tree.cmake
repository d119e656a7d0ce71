# Run by CPack after it installed the package's tree and before it packs it
# (CPACK_PRE_BUILD_SCRIPTS), so that two builds of one commit give the same
# package byte for byte: every file and folder of the tree gets the time
# SOURCE_DATE_EPOCH, from the environment (scripts/package.sh sets the
# commit's time), and modes that do not depend on the umask of the build
# (folders and programs 755, other files 644). The .tar.gz, which has no
# Debian copyright file of its own to read the licence from, also gets
# LICENSE at its top.
if(CPACK_GENERATOR STREQUAL "TGZ")
  file(COPY ${CPACK_LEVEL_TOOLS_LICENSE} DESTINATION ${CPACK_TEMPORARY_INSTALL_DIRECTORY})
endif()
execute_process(COMMAND chmod -R u=rwX,go=rX ${CPACK_TEMPORARY_INSTALL_DIRECTORY} COMMAND_ERROR_IS_FATAL ANY)
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND find ${CPACK_TEMPORARY_INSTALL_DIRECTORY} -exec touch -h -d @$ENV{SOURCE_DATE_EPOCH} {} +
    COMMAND_ERROR_IS_FATAL ANY)
endif()
