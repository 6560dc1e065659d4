# The window: DGL with OpenGL and NanoVG, linked into the VST3, CLAP and JACK binaries beside
# the audio side, and into an LV2 UI binary of its own (ZEM_ui beside ZEM_dsp in the bundle).
# The window draws with the engine's own design code, so it links the order-free engine too.

# DGL and its NanoVG are DPF's own code: their warnings are not this project's.
target_compile_options(dgl-opengl PRIVATE -w)
set_source_files_properties(${ZEM_DPF_DIR}/distrho/DistrhoUIMain.cpp PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(ZEM-ui PUBLIC zem_order_free)

dpf__add_module(ZEM-lv2-ui)
dpf__add_ui_main(ZEM-lv2-ui lv2 dgl-opengl)
dpf__set_module_export_list(ZEM-lv2-ui lv2-ui)
target_link_libraries(ZEM-lv2-ui PRIVATE ZEM-lv2-window)  # the window as the LV2 edition has it
set_target_properties(ZEM-lv2-ui PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/ZEM.lv2
  OUTPUT_NAME ZEM_ui
  PREFIX "")
