# Puts the factory presets in the LV2 bundle's manifest, after JUCE's writer has made it: their
# statements (manifest-presets.ttl, from the factory preset writer) at its end, where LV2 hosts
# find a bundle's presets with everything they hold. Runs after the writer, each time; a manifest
# that already holds them is left as it is.
# usage: cmake -DMANIFEST=path/to/manifest.ttl -DPRESETS=path/to/manifest-presets.ttl -P AddLv2Presets.cmake
foreach(required MANIFEST PRESETS)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "AddLv2Presets.cmake needs -D${required}=...")
    endif()
endforeach()

file(READ "${MANIFEST}" manifest)
file(READ "${PRESETS}" presets)

string(FIND "${manifest}" "${presets}" found)
if(found EQUAL -1)
    file(APPEND "${MANIFEST}" "${presets}")
endif()
