# Windows builds are cross-built with MinGW-w64 (scripts/build-windows.sh). They make the VST3
# and the standalone app; LV2 stays with Linux, where its hosts are.
# Where the operating system shows through, a class has one source file for each: ...Posix.cpp
# or ...Windows.cpp.
if(WIN32)
    set(VOLMIRA_FORMATS VST3 Standalone)
    set(VOLMIRA_PLATFORM Windows)
else()
    set(VOLMIRA_FORMATS VST3 LV2 Standalone)
    set(VOLMIRA_PLATFORM Posix)
endif()

# Lets the targets that link a static library of JUCE code see JUCE's headers with the settings
# the library was compiled with, without compiling the modules again. The library's compile
# definitions and include folders, read through a generator expression, include those of the
# JUCE modules it links.
function(volmira_add_juce_interface name library)
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${library})
    target_include_directories(${name} INTERFACE $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} INTERFACE $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
endfunction()

set(VOLMIRA_JUCE_SETTINGS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)
