# Runs COMMAND (a list: the program and its arguments) and fails unless it exits 0, its
# output matches the regular expression EXPECT and, when given, does not match REJECT.
# For programs run under wine, whose status alone does not show that anything ran.
#   cmake "-DCOMMAND=prog;arg" "-DEXPECT=regex" ["-DREJECT=regex"] -P expect_output.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${COMMAND}
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
message("${output}")
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "exited with ${status}: ${COMMAND}")
endif()
if(NOT output MATCHES "${EXPECT}")
  message(FATAL_ERROR "printed nothing that matches '${EXPECT}': ${COMMAND}")
endif()
if(DEFINED REJECT AND output MATCHES "${REJECT}")
  message(FATAL_ERROR "printed '${REJECT}': ${COMMAND}")
endif()
