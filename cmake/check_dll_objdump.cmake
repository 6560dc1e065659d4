# Checks a Windows plug-in binary with the tool a packager would use, `objdump -p`: the
# export directory names the module NAME and exactly the EXPORTS, and the binary imports from
# the system's own DLLs only (IMPORTS, by default KERNEL32.dll and msvcrt.dll: it carries its
# C and C++ runtime).
#   cmake -DOBJDUMP=x86_64-w64-mingw32-objdump -DDLL=ZEM1_03.dll -DNAME=ZEM1_03.dll
#     "-DEXPORTS=VSTPluginMain;main" [-DIMPORTS=...] -P check_dll_objdump.cmake
cmake_minimum_required(VERSION 3.22)
if(NOT DEFINED IMPORTS)
  set(IMPORTS KERNEL32.dll msvcrt.dll)
endif()
execute_process(COMMAND ${OBJDUMP} -p ${DLL}
  RESULT_VARIABLE status OUTPUT_VARIABLE dump ERROR_VARIABLE errors)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} exited with ${status}: ${errors}")
endif()

function(expect_equal what actual expected)
  list(SORT actual)
  list(SORT expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${DLL}: ${what}: '${actual}', expected '${expected}'")
  endif()
endfunction()

# "\tDLL Name: KERNEL32.dll", one line per imported DLL.
string(REGEX MATCHALL "DLL Name: [^\n]+" lines "${dump}")
string(REPLACE "DLL Name: " "" imports "${lines}")
expect_equal("imported DLLs" "${imports}" "${IMPORTS}")

# "Name   <address> ZEM1_03.dll" in the export directory's header.
string(REGEX MATCH "\nName[ \t]+[0-9a-f]+ ([^\n]+)" line "${dump}")
expect_equal("module name" "${CMAKE_MATCH_1}" "${NAME}")

# "\t[   0] VSTPluginMain", one line per name, after the name pointer table's header.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start EQUAL -1)
  message(FATAL_ERROR "no export names in:\n${dump}")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCH "Table\n(\t\\[ *[0-9]+\\] [^\n]+\n)*" table "${table}")
string(REGEX MATCHALL "\\] [^\n]+" names "${table}")
string(REPLACE "] " "" names "${names}")
expect_equal("exported names" "${names}" "${EXPORTS}")
message("${DLL}: module ${NAME}, exports ${names}, imports ${imports}")
