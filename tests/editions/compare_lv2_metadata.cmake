# Fails unless two LV2 bundles of the edition, one built for Linux and one for Windows, hold
# the same metadata: each TTL file the same, line for line, once the line ends are made alike
# (the Windows generator writes CR LF) and the binaries the manifest names are the
# platform's: the plug-in's, and its window's with the window system's UI type.
#   cmake -DLINUX_BUNDLE=... -DWINDOWS_BUNDLE=... -DLINUX_BINARY=ZEM_dsp.so
#     -DWINDOWS_BINARY=ZEM_dsp.dll -P compare_lv2_metadata.cmake
cmake_minimum_required(VERSION 3.22)
set(compared "")
foreach(file manifest.ttl ZEM_dsp.ttl ZEM_ui.ttl presets.ttl)
  foreach(side LINUX WINDOWS)
    if(NOT EXISTS ${${side}_BUNDLE}/${file})
      message(FATAL_ERROR "no ${${side}_BUNDLE}/${file}")
    endif()
    file(READ ${${side}_BUNDLE}/${file} text_${side})
    string(REPLACE "\r\n" "\n" text_${side} "${text_${side}}")
    string(REPLACE "lv2:binary <${${side}_BINARY}>" "lv2:binary <BINARY>" text_${side}
      "${text_${side}}")
    string(REGEX REPLACE "ui:binary <ZEM_ui\\.(so|dll)>" "ui:binary <UI_BINARY>" text_${side}
      "${text_${side}}")
    string(REGEX REPLACE "a ui:(X11UI|WindowsUI)" "a ui:PLATFORM_UI" text_${side}
      "${text_${side}}")
  endforeach()
  if(NOT text_LINUX STREQUAL text_WINDOWS)
    string(REPLACE "\n" ";" linux "${text_LINUX}")
    string(REPLACE "\n" ";" windows "${text_WINDOWS}")
    set(differences "")
    foreach(line IN LISTS windows)
      if(NOT line IN_LIST linux)
        string(APPEND differences "  ${line}\n")
      endif()
    endforeach()
    message(FATAL_ERROR "${file} differs; lines of the Windows one not in the Linux one:\n"
      "${differences}")
  endif()
  string(LENGTH "${text_LINUX}" length)
  string(APPEND compared "  ${file}: ${length} characters\n")
endforeach()
message("the same metadata in\n  ${LINUX_BUNDLE}\n  ${WINDOWS_BUNDLE}\n${compared}")
