# Runs two commands (lists: a program and its arguments) and fails unless both exit 0,
# both print a line matching EXPECT on standard output, and the two standard outputs are
# identical. On a difference, prints the lines that differ.
#   cmake "-DFIRST=prog;args" "-DSECOND=prog;args" "-DEXPECT=regex" -P compare_outputs.cmake
cmake_minimum_required(VERSION 3.22)
foreach(side FIRST SECOND)
  execute_process(COMMAND ${${side}}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE output_${side}
    ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "exited with ${status}: ${${side}}\n${output_${side}}${errors}")
  endif()
  if(NOT output_${side} MATCHES "${EXPECT}")
    message(FATAL_ERROR "printed nothing that matches '${EXPECT}': ${${side}}\n"
      "${output_${side}}${errors}")
  endif()
endforeach()
message("${output_FIRST}")
if(NOT output_FIRST STREQUAL output_SECOND)
  string(REPLACE "\n" ";" first "${output_FIRST}")
  string(REPLACE "\n" ";" second "${output_SECOND}")
  set(differences "")
  foreach(line IN LISTS second)
    if(NOT line IN_LIST first)
      string(APPEND differences "  ${line}\n")
    endif()
  endforeach()
  message(FATAL_ERROR "the two printouts differ; lines of the second not in the first:\n"
    "${differences}")
endif()
message("identical: ${FIRST}\n       and: ${SECOND}")
