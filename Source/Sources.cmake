# The plug-in's own code, one folder per subsystem, compiled into the shared code target
# "Volmira" that every format, the tests and the benchmarks link; the standalone app's own
# classes join only the app. Paths are relative to the project's root, which includes this file.

# The engine's stages, in the order the audio meets them.
set(VOLMIRA_ENGINE_SOURCES
    Source/engine/OVEngineCoefficients.cpp
    Source/engine/OVGainRamp.cpp
    Source/engine/OVGainGlide.cpp
    Source/engine/OVLookaheadDelay.cpp
    Source/engine/OVSideChainDetector.cpp
    Source/engine/OVGainCurve.cpp
    Source/engine/OVBoostSmoother.cpp
    Source/engine/OVSoftClipper.cpp
    Source/engine/OVMeterReadings.cpp
    Source/engine/OVBypassCrossfade.cpp
    # The chain of the stages above.
    Source/engine/OVEngine.cpp)

target_sources(Volmira PRIVATE
    Source/PluginProcessor.cpp
    Source/PluginEditor.cpp
    ${VOLMIRA_ENGINE_SOURCES}
    Source/engine/vector/OVVectorMath.cpp
    ${VOLMIRA_VECTOR_KERNEL_SOURCES}
    Source/params/OVParameterLayout.cpp
    Source/params/OVTextGuardedParameter.cpp
    Source/state/OVBoundedXml.cpp
    Source/state/OVRegularFile${VOLMIRA_PLATFORM}.cpp
    Source/state/OVStateBlob.cpp
    Source/state/OVStateDocument.cpp
    Source/state/OVStateRestore.cpp
    Source/presets/OVFactoryPresets.cpp
    Source/presets/OVPresetLibrary.cpp
    Source/editor/OrvaneLAF.cpp
    Source/editor/OVEditorSettings.cpp
    Source/editor/OVKnob.cpp
    Source/editor/OVMeter.cpp
    Source/editor/OVPresetPanel.cpp)
target_include_directories(Volmira PRIVATE Source)

# The engine's stages choose between values computed either way; the compiler vectorises such
# choices only when it may assume that floating-point operations do not trap (they never do
# here: no exception is ever unmasked). They are also compiled for AVX2 and AVX-512, where
# multiply-adds must not be fused, so that every processor gets the same results.
set(VOLMIRA_ENGINE_COMPILE_OPTIONS "-fno-trapping-math;-ffp-contract=off")
set_source_files_properties(${VOLMIRA_ENGINE_SOURCES} PROPERTIES COMPILE_OPTIONS "${VOLMIRA_ENGINE_COMPILE_OPTIONS}")

# The standalone app's own application class around the framework's plug-in holder: its audio
# settings without MIDI, and an input muted only where a sound card may feed back. The switch
# reaches only the standalone wrapper, which then leaves the application class to this code; the
# shared code and the bundles are compiled as before.
target_sources(Volmira_Standalone PRIVATE
    Source/standalone/OVAudioSettingsPanel.cpp
    Source/standalone/OVInputMuting.cpp
    Source/standalone/OVStandaloneApp.cpp
    Source/standalone/OVStandaloneContent.cpp
    Source/standalone/OVStandaloneWindow.cpp)
target_include_directories(Volmira_Standalone PRIVATE Source)
target_compile_definitions(Volmira_Standalone PRIVATE JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
