# Puts the factory presets in the LV2 bundle, after JUCE's writer has made its metadata: their
# presets.ttl beside it, and what the manifest says of them (manifest-presets.ttl) at the end of
# manifest.ttl, where LV2 hosts find a bundle's presets. Runs after the writer, each time; a
# manifest that already names them is left as it is.
# usage: cmake -DBUNDLE=path/to/Volmira.lv2 -DPRESETS=folder/of/the/factory/presets -P AddLv2Presets.cmake
foreach(required BUNDLE PRESETS)
    if(NOT DEFINED ${required})
        message(FATAL_ERROR "AddLv2Presets.cmake needs -D${required}=...")
    endif()
endforeach()

file(READ "${BUNDLE}/manifest.ttl" manifest)
file(READ "${PRESETS}/manifest-presets.ttl" presets)
file(COPY "${PRESETS}/presets.ttl" DESTINATION "${BUNDLE}")

string(FIND "${manifest}" "${presets}" found)
if(found EQUAL -1)
    file(APPEND "${BUNDLE}/manifest.ttl" "${presets}")
endif()
