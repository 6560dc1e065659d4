# Removes the export directives (the .drectve section) from the named objects, so that the
# module's .def file alone names its exports: DPF declares its entry points, and its
# DllMain, __declspec(dllexport), and the linker exports every such symbol whatever the
# .def file says. Fails when the section holds anything but exports, which would be lost.
#   cmake -DOBJCOPY=x86_64-w64-mingw32-objcopy "-DOBJECTS=a.obj;b.obj"
#     -P drop_export_directives.cmake
cmake_minimum_required(VERSION 3.22)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${ARGN}: ${errors}")
  endif()
endfunction()

foreach(object IN LISTS OBJECTS)
  set(directives ${object}.drectve)
  file(REMOVE ${directives})
  run(${OBJCOPY} -O binary --only-section=.drectve ${object} ${directives})
  if(EXISTS ${directives})
    # Entries such as ` -export:"clap_entry",data`, padded with NULs.
    file(STRINGS ${directives} text)
    string(REGEX REPLACE "[ \t]*-export:(\"[^\"]*\"|[^ \t\",]+)(,data)?" "" rest "${text}")
    string(REGEX REPLACE "[\t \n\r]" "" rest "${rest}")
    if(NOT rest STREQUAL "")
      message(FATAL_ERROR "${object} directs the linker to more than exports: ${text}")
    endif()
    file(REMOVE ${directives})
  endif()
  run(${OBJCOPY} --remove-section=.drectve ${object})
endforeach()
