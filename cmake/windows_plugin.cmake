# How ZEM1_03.dll is linked: the runtime is linked in statically (see the top-level link
# options). No timestamp in the header: the same sources give the same bytes.
target_link_options(ZEM1_03 PRIVATE -Wl,--no-insert-timestamp)
