# Writes the manual page, compressed as Debian wants (best compression, no name or time stamp),
# for the prefix of the install that runs it. Included by an install rule with ManualSource,
# ManualOutput, PROJECT_VERSION and ManualGuardian (whether the guardian is installed).
set(TARVEX_PRIVATE_DIR ${CMAKE_INSTALL_PREFIX}/lib/tarvex)
set(TARVEX_GUARDIAN_PAGE "")
if(ManualGuardian)
  set(TARVEX_GUARDIAN_PAGE ".TP\n.I ${TARVEX_PRIVATE_DIR}/tarvex-guardian\nPuts the desktop's \
screen mode back if the program dies while the screen is in 640\\(mu480.\n")
endif()
configure_file(${ManualSource} ${ManualOutput}.page @ONLY)
execute_process(COMMAND gzip -9n -c ${ManualOutput}.page OUTPUT_FILE ${ManualOutput}
                COMMAND_ERROR_IS_FATAL ANY)
