# Writes the LV2 bundle's metadata (manifest.ttl, ZEM_dsp.ttl, presets.ttl) into BUNDLE with
# DPF's generator, which loads METADATA_BINARY, a twin of the shipped binary that exports
# the generator's entry, and asks it to describe itself. GENERATOR is a list: the program,
# preceded by the emulator that runs it when the build's programs are Windows programs
# (wine, which exits 0 even when it cannot start one). The generator answers 0 when it
# fails too, so the step fails unless fresh files name the shipped binary, BINARY_NAME.
#   cmake "-DGENERATOR=[emulator;]generator" -DMETADATA_BINARY=... -DBUNDLE=...
#     -DBINARY_NAME=ZEM_dsp.dll -P generate_lv2_ttl.cmake
cmake_minimum_required(VERSION 3.22)
set(files manifest.ttl ZEM_dsp.ttl ZEM_ui.ttl presets.ttl)
foreach(file IN LISTS files)
  file(REMOVE ${BUNDLE}/${file})
endforeach()
execute_process(COMMAND ${GENERATOR} ${METADATA_BINARY}
  WORKING_DIRECTORY ${BUNDLE}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "the LV2 metadata generator exited with ${status}:\n${output}")
endif()
foreach(file IN LISTS files)
  if(NOT EXISTS ${BUNDLE}/${file})
    message(FATAL_ERROR "the LV2 metadata generator wrote no ${file}:\n${output}")
  endif()
endforeach()
file(READ ${BUNDLE}/manifest.ttl manifest)
string(FIND "${manifest}" "lv2:binary <${BINARY_NAME}>" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${BUNDLE}/manifest.ttl does not name ${BINARY_NAME}:\n${manifest}")
endif()
