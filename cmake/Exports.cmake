# Each bundle's library exports its format's entry points and nothing else: no symbol of ours, of
# JUCE or of the C++ library's templates can clash with another plug-in's in the host's process.
# Libraries that a bundle does not use (the standalone app's ALSA) are not recorded as needed.
# A Windows DLL exports only what JUCE marks for export, and what ships there is stripped.
function(volmira_export_only target)
    set(map "${CMAKE_CURRENT_BINARY_DIR}/${target}-exports.map")
    list(JOIN ARGN "; " symbols)
    file(WRITE "${map}" "{ global: ${symbols}; local: *; };\n")
    target_link_options(${target} PRIVATE "-Wl,--version-script=${map}" "-Wl,--as-needed")
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${map}")
endfunction()

if(WIN32)
    foreach(format ${VOLMIRA_FORMATS})
        target_link_options(Volmira_${format} PRIVATE "$<$<CONFIG:Release>:-s>")
    endforeach()

    # JUCE gives the app a version resource (name, maker, version) and not the VST3's DLL, which
    # Windows shows in the file's properties as well: the same resource file serves both.
    get_target_property(VOLMIRA_JUCE_LIBRARY_CODE Volmira JUCE_GENERATED_SOURCES_DIRECTORY)
    target_sources(Volmira_VST3 PRIVATE "${VOLMIRA_JUCE_LIBRARY_CODE}/resources.rc")
else()
    volmira_export_only(Volmira_VST3 GetPluginFactory ModuleEntry ModuleExit)
    volmira_export_only(Volmira_LV2 lv2_descriptor lv2ui_descriptor)

    # After JUCE has written the LV2 metadata: the units of the parameters, and the factory presets.
    add_custom_command(TARGET Volmira_LV2 POST_BUILD
        COMMAND "${CMAKE_COMMAND}" "-DTTL=$<TARGET_FILE_DIR:Volmira_LV2>/dsp.ttl" -P "${CMAKE_CURRENT_SOURCE_DIR}/packaging/AddLv2Units.cmake"
        COMMAND "${CMAKE_COMMAND}" "-DMANIFEST=$<TARGET_FILE_DIR:Volmira_LV2>/manifest.ttl"
                "-DPRESETS=${VOLMIRA_FACTORY_PRESET_DIR}/manifest-presets.ttl" -P "${CMAKE_CURRENT_SOURCE_DIR}/packaging/AddLv2Presets.cmake"
        VERBATIM)
endif()
