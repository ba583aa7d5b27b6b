# Run by CPack on the files it has staged, before it packs them
# (CPACK_PRE_BUILD_SCRIPTS): every file takes the time of the last commit
# (SOURCE_DATE_EPOCH), so that the same source makes the same zip, byte for
# byte. (merong.exe is packed as it was linked.)
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND touch -h -d @$ENV{SOURCE_DATE_EPOCH} ${staged}
    ${CPACK_TEMPORARY_INSTALL_DIRECTORY} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not set the files' times")
  endif()
endif()
