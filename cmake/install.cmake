# Where `cmake --install` puts ZEM under a prefix. Plug-ins go to PREFIX/lib/<format>, not to
# the multiarch library folder: hosts look in /usr/lib/vst3, /usr/local/lib/lv2 and so on.
#   PREFIX/lib/vst/ZEM1_03.so     the VST 1.0 library
#   PREFIX/lib/vst3/ZEM.vst3      PREFIX/lib/lv2/ZEM.lv2      PREFIX/lib/clap/ZEM.clap
#   PREFIX/bin/zem                PREFIX/bin/zem-jack         PREFIX/share/doc/zem
#   PREFIX/share/man/man1/zem.1   PREFIX/share/man/man1/zem-jack.1
set(CMAKE_INSTALL_DOCDIR share/doc/zem CACHE PATH "documentation (share/doc/zem)")
include(GNUInstallDirs)
set(ZEM_INSTALL_PLUGINDIR lib CACHE STRING "folder under the prefix that holds vst, vst3, lv2 and clap")

install(TARGETS ZEM1_03 LIBRARY DESTINATION ${ZEM_INSTALL_PLUGINDIR}/vst)
install(FILES README.md CHANGELOG.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/man/zem.1 packaging/man/zem-jack.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs FILES_MATCHING PATTERN "*.png"
  PATTERN "*.md")

# One DPF plug-in's formats, as editions/CMakeLists.txt builds them for dpf_add_plugin(NAME):
# NAME-vst3, NAME-lv2 (its bundle bin/NAME.lv2 with the metadata, and NAME-lv2-ui where the
# edition has a window), NAME-clap and, on Linux,
# the JACK program NAME-jack, installed as JACK_PROGRAM.
function(zem_install_edition name jack_program)
  set(plugins ${ZEM_INSTALL_PLUGINDIR})
  install(TARGETS ${name}-vst3 LIBRARY DESTINATION ${plugins}/vst3/${name}.vst3/Contents/x86_64-linux)
  install(TARGETS ${name}-lv2 LIBRARY DESTINATION ${plugins}/lv2/${name}.lv2)
  if(TARGET ${name}-lv2-ui)  # the window, a binary of its own in LV2
    install(TARGETS ${name}-lv2-ui LIBRARY DESTINATION ${plugins}/lv2/${name}.lv2)
  endif()
  install(DIRECTORY ${PROJECT_BINARY_DIR}/bin/${name}.lv2/ DESTINATION ${plugins}/lv2/${name}.lv2
    FILES_MATCHING PATTERN "*.ttl")
  install(TARGETS ${name}-clap LIBRARY DESTINATION ${plugins}/clap)
  if(TARGET ${name}-jack)
    install(PROGRAMS $<TARGET_FILE:${name}-jack> DESTINATION ${CMAKE_INSTALL_BINDIR}
      RENAME ${jack_program})
  endif()
endfunction()
