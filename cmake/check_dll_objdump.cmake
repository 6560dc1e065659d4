# Checks ZEM1_03.dll with the tool a packager would use, `objdump -p`: the export directory
# names the module ZEM1_03.dll and exactly the two entry points, and the DLL imports from
# KERNEL32.dll and msvcrt.dll only.
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DDLL=ZEM1_03.dll -P check_dll_objdump.cmake
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} exited with ${status}: ${errors}")
endif()

function(expect_equal what actual expected)
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: '${actual}', expected '${expected}'")
  endif()
endfunction()

# "\tDLL Name: KERNEL32.dll", one line per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
string(REPLACE "DLL Name: " "" imports "${lines}")
expect_equal("imported DLLs" "${imports}" "KERNEL32.dll;msvcrt.dll")

# "Name   <address> ZEM1_03.dll" in the export directory's header.
string(REGEX MATCH "\nName[ \t]+[0-9a-f]+ ([^\n]+)" line "${dump}")
expect_equal("module name" "${CMAKE_MATCH_1}" "ZEM1_03.dll")

# "\t[   0] VSTPluginMain", one line per name, after the name pointer table's header.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no export names in:\n${dump}")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCH "Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" table "${table}")
string(REGEX MATCHALL "\\] [^\n]+" names "${table}")
string(REPLACE "] " "" names "${names}")
expect_equal("exported names" "${names}" "VSTPluginMain;main")
