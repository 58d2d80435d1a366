# Installs Volmira where Linux hosts and desktops look for it, and packs that into a Debian
# package: `cpack -G DEB` in the build folder (after a Release build with the tools on).
#   /usr/lib/vst3/Volmira.vst3, /usr/lib/lv2/Volmira.lv2   the plug-ins
#   /usr/share/vst3/presets/Quillory/Volmira                 the factory presets, where VST3 hosts
#                                                            look for every user's presets
#   /usr/bin/Volmira, its .desktop entry and icon            the standalone app
#   /usr/bin/volmira-host                                    the host tool
include_guard(GLOBAL)

set(VOLMIRA_VST3_INSTALL_DIR "lib/vst3/Volmira.vst3/Contents/x86_64-linux")
set(VOLMIRA_LV2_INSTALL_DIR "lib/lv2/Volmira.lv2")

install(TARGETS Volmira_VST3 LIBRARY DESTINATION "${VOLMIRA_VST3_INSTALL_DIR}")
install(TARGETS Volmira_LV2 LIBRARY DESTINATION "${VOLMIRA_LV2_INSTALL_DIR}")

# The LV2 metadata is written by running the built plug-in, beside its library.
install(FILES "$<TARGET_FILE_DIR:Volmira_LV2>/manifest.ttl" "$<TARGET_FILE_DIR:Volmira_LV2>/dsp.ttl"
              "$<TARGET_FILE_DIR:Volmira_LV2>/ui.ttl"
        DESTINATION "${VOLMIRA_LV2_INSTALL_DIR}")

# The plug-in carries its factory presets itself; VST3 hosts' own preset browsers find them here.
install(FILES ${VOLMIRA_FACTORY_PRESET_FILES} DESTINATION share/vst3/presets/Quillory/Volmira)

install(TARGETS Volmira_Standalone RUNTIME DESTINATION bin)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/volmira.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_CURRENT_LIST_DIR}/volmira.svg" DESTINATION share/icons/hicolor/scalable/apps)



# The changelog and the manual pages are filled in with the version and compressed, as Debian
# keeps them.
function(volmira_install_compressed source name destination)
    set(filled "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    configure_file("${CMAKE_CURRENT_LIST_DIR}/${source}" "${filled}" @ONLY)
    add_custom_command(OUTPUT "${filled}.gz"
                       COMMAND gzip -n -9 -k -f "${filled}"
                       DEPENDS "${filled}"
                       VERBATIM)
    add_custom_target(VolmiraCompressed_${name} ALL DEPENDS "${filled}.gz")
    install(FILES "${filled}.gz" DESTINATION "${destination}")
endfunction()

volmira_install_compressed(changelog.in changelog share/doc/volmira)
volmira_install_compressed(Volmira.1 Volmira.1 share/man/man1)
if(TARGET volmira-host)
    install(TARGETS volmira-host RUNTIME DESTINATION bin)
    # Its manual page is made from its guide (tools/CMakeLists.txt).
    install(FILES "${VOLMIRA_HOST_MANUAL}.gz" DESTINATION share/man/man1)
endif()
install(FILES "${CMAKE_CURRENT_LIST_DIR}/copyright" DESTINATION share/doc/volmira)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME volmira)
set(CPACK_PACKAGE_VENDOR "Quillory")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "look-ahead upward compressor (VST3, LV2 and standalone)")
set(CPACK_PACKAGE_DESCRIPTION "Volmira raises quiet passages towards a threshold while loud ones are
left alone, adds a fixed make-up gain and rounds the peaks with a soft
clipper. One sensitivity control sets threshold, ratio and make-up
together; the side chain is high-passed, and the audio is delayed by the
look-ahead, which hosts compensate.
.
This package holds the VST3 and LV2 plug-ins, a standalone app for JACK
or ALSA, and volmira-host, a small VST3 host that renders audio files
through the plug-in.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Quillory <volmira@quillory.com>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries the programs link come from dpkg-shlibdeps. JACK is opened at run time when it
# is there, so it is only recommended.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libjack-jackd2-0 | libjack0")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)

# JUCE's source is compiled into every program in the package, so Debian's Built-Using names the
# exact source version it came from; CPack has no field for it, so the package is amended after.
execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" juce-modules-source
                OUTPUT_VARIABLE VOLMIRA_BUILT_USING
                RESULT_VARIABLE VOLMIRA_BUILT_USING_STATUS)
if(NOT VOLMIRA_BUILT_USING_STATUS EQUAL 0)
    message(FATAL_ERROR "dpkg-query found no juce-modules-source to name in Built-Using")
endif()
set(CPACK_BUILT_USING "${VOLMIRA_BUILT_USING}")
set(CPACK_POST_BUILD_SCRIPTS "${CMAKE_CURRENT_LIST_DIR}/AddBuiltUsing.cmake")

include(CPack)
