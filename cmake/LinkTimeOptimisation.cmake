# Link-time optimisation, with JUCE's recommended flags, for what ships and what is timed: the
# bundles, the standalone app and the benchmarks. The shared code's objects also carry machine code
# ("fat" objects), so the unit tests and the other programs that link it take its code as compiled,
# in seconds, instead of optimising all of JUCE again at each of their links.
# GCC 12 warns about JUCE's own code, wrongly, where it generates machine code: JUCE's bundled
# VST3 SDK trips stringop-overflow, and the iterator that juce::ListenerList links into itself for
# the length of a call trips dangling-pointer. Link-time optimisation runs on both cores.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VOLMIRA_JUCE_WARNING_EXCEPTIONS -Wno-stringop-overflow -Wno-dangling-pointer)
endif()

target_compile_options(Volmira PRIVATE
    $<TARGET_PROPERTY:juce_recommended_lto_flags,INTERFACE_COMPILE_OPTIONS>
    "$<$<AND:$<CONFIG:Release>,$<CXX_COMPILER_ID:GNU>>:-ffat-lto-objects;${VOLMIRA_JUCE_WARNING_EXCEPTIONS}>")

function(volmira_optimise_at_link_time target)
    target_link_libraries(${target} PRIVATE juce::juce_recommended_lto_flags)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_link_options(${target} PRIVATE "$<$<CONFIG:Release>:-flto=auto;${VOLMIRA_JUCE_WARNING_EXCEPTIONS}>")
    endif()
endfunction()

foreach(format ${VOLMIRA_FORMATS})
    volmira_optimise_at_link_time(Volmira_${format})
endforeach()

# The other programs take the fat objects' machine code. GCC's linker plug-in would otherwise
# optimise the intermediate code it finds in them at link time all the same.
function(volmira_link_as_compiled target)
    target_link_options(${target} PRIVATE "$<$<AND:$<CONFIG:Release>,$<CXX_COMPILER_ID:GNU>>:-fno-lto>")
endfunction()
