# Precompiled headers: JUCE's module headers take about 4 of the 5 seconds that one of our
# source files takes to compile, and the build compiles some 130 such files in each of its
# configurations. Each target that compiles many of them parses the headers once, into a
# precompiled header of its own, with its own JUCE settings.
#
# Left out, compiled as before: JUCE's own module sources, which set macros of their own before
# they include their module's header; and every source with compile options of its own (the
# engine's floating-point settings, the instruction sets of the vector kernels) and the engine,
# plain C++ that needs none of JUCE's headers. GCC only: clang's precompiled headers carry a time stamp
# that the compiler cache cannot share between builds.
#
# ccache caches the precompiled header and the files compiled with it, so long as it is told
# not to hash what a precompiled header makes of the compiler's own macros and time stamps: the
# compiler launcher says so (cmake/Ccache.cmake).

option(VOLMIRA_PRECOMPILED_HEADERS "Precompile JUCE's headers for the targets that compile many of our sources" ON)

get_target_property(VOLMIRA_JUCE_MODULES_DIR juce::juce_core INTERFACE_JUCE_MODULE_PATH)
file(GLOB VOLMIRA_JUCE_MODULE_SOURCES "${VOLMIRA_JUCE_MODULES_DIR}/*/*.cpp")

function(volmira_precompile_headers target)
    if(NOT VOLMIRA_PRECOMPILED_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT TARGET ${target})
        return()
    endif()

    get_target_property(directory ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(skipped ${VOLMIRA_JUCE_MODULE_SOURCES})

    foreach(source ${sources})
        if(source MATCHES "^\\$<")
            continue()
        endif()
        get_filename_component(path "${source}" ABSOLUTE BASE_DIR "${directory}")
        get_source_file_property(options "${path}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
        if(options OR path MATCHES "/Source/engine/")
            list(APPEND skipped "${path}")
        endif()
    endforeach()

    set_source_files_properties(${skipped} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_precompile_headers(${target} PRIVATE ${ARGN})
endfunction()

set(VOLMIRA_PLUGIN_HEADERS <juce_audio_processors/juce_audio_processors.h>)
set(VOLMIRA_HOST_HEADERS <juce_audio_processors/juce_audio_processors.h> <juce_audio_formats/juce_audio_formats.h>)

volmira_precompile_headers(Volmira ${VOLMIRA_PLUGIN_HEADERS})
volmira_precompile_headers(volmira_hostkit ${VOLMIRA_HOST_HEADERS})
volmira_precompile_headers(volmira_host_core ${VOLMIRA_HOST_HEADERS})
volmira_precompile_headers(volmira_tests ${VOLMIRA_PLUGIN_HEADERS} <gtest/gtest.h>)
volmira_precompile_headers(volmira_tool_tests ${VOLMIRA_HOST_HEADERS} <gtest/gtest.h>)
volmira_precompile_headers(volmira_host_tests ${VOLMIRA_HOST_HEADERS} <gtest/gtest.h>)
