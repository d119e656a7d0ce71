# Run by CPack once it has packed (CPACK_POST_BUILD_SCRIPTS): the .tar.gz or
# the .zip is made again from the same tree, its members in the order of
# their names. CPack adds them in the order the folders list them, which is
# the file system's own (an order of hashes on most Linux file systems), so
# that the same tree could give another archive elsewhere. The .tar.gz names
# root as every member's owner, as the .deb does; the .zip keeps the times
# and modes that reproducible-tree.cmake gave the tree.
if(NOT CPACK_GENERATOR MATCHES "^(TGZ|ZIP)$")
  return()
endif()
get_filename_component(parent ${CPACK_TEMPORARY_INSTALL_DIRECTORY} DIRECTORY)
get_filename_component(top ${CPACK_TEMPORARY_INSTALL_DIRECTORY} NAME)
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  file(REMOVE ${package})
  if(CPACK_GENERATOR STREQUAL "TGZ")
    execute_process(COMMAND tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner -C ${parent} -cf - ${top}
      COMMAND gzip -9n OUTPUT_FILE ${package} COMMAND_ERROR_IS_FATAL ANY)
  else()
    # Files only: cmake -E tar would add a folder's files in listing order.
    # Sorted a folder at a time, as tar sorts them: "a/b" before "a-c".
    file(GLOB_RECURSE members RELATIVE ${parent} ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*)
    string(ASCII 1 separator)
    list(TRANSFORM members REPLACE "/" "${separator}")
    list(SORT members)
    list(TRANSFORM members REPLACE "${separator}" "/")
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${package} --format=zip -- ${members}
      WORKING_DIRECTORY ${parent} COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
