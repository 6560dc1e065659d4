# The window: DGL with OpenGL and NanoVG, linked into the VST3, CLAP and JACK binaries beside
# the audio side, and into an LV2 UI binary of its own (NAME_ui beside NAME_dsp in the
# bundle). The window draws with the engine's own design code, so it links the order-free
# engine too. Included by zem_add_edition, with `name` the edition's.

# DGL and its NanoVG are DPF's own code: their warnings are not this project's.
target_compile_options(dgl-opengl PRIVATE -w)
set_source_files_properties(${ZEM_DPF_DIR}/distrho/DistrhoUIMain.cpp PROPERTIES COMPILE_OPTIONS -w)
target_link_libraries(${name}-ui PUBLIC zem_order_free)

dpf__add_module(${name}-lv2-ui)
dpf__add_ui_main(${name}-lv2-ui lv2 dgl-opengl)
dpf__set_module_export_list(${name}-lv2-ui lv2-ui)
target_link_libraries(${name}-lv2-ui PRIVATE ${name}-lv2-window)  # as the LV2 edition has it
set_target_properties(${name}-lv2-ui PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin/${name}.lv2
  OUTPUT_NAME ${name}_ui
  PREFIX "")

# On X11 the window presents a frame that changed only its moving parts in parts
# (ui/present.h): DGL's clear of the whole window, pugl's swap and the X events pugl reads go
# through it, at the link of every binary with the window.
set(window_wraps "")
if(NOT WIN32 AND NOT APPLE)
  set(window_wraps -Wl,--wrap=glClear -Wl,--wrap=glXSwapBuffers -Wl,--wrap=XNextEvent)
  target_compile_definitions(${name}-ui PRIVATE ZEM_WINDOW_PRESENTS_PARTS)
  target_link_options(${name}-ui INTERFACE ${window_wraps})
  target_link_options(${name}-lv2-ui PRIVATE ${window_wraps})
endif()
