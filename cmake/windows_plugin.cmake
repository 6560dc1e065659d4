# How ZEM1_03.dll is linked. The .def file names the module in the export directory and
# exports exactly the two entry points; the runtime is linked in statically (see the
# top-level link options), so the DLL imports only from KERNEL32.dll and msvcrt.dll and a
# user copies one file. No timestamp in the header: the same sources give the same bytes.
target_sources(ZEM1_03 PRIVATE
  ${PROJECT_SOURCE_DIR}/host/ZEM1_03.def
  ${PROJECT_SOURCE_DIR}/host/dll_entry_point.cpp)
set_target_properties(ZEM1_03 PROPERTIES
  LINK_DEPENDS ${PROJECT_SOURCE_DIR}/host/ZEM1_03.def)
target_link_options(ZEM1_03 PRIVATE -Wl,--no-insert-timestamp)
