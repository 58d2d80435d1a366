# Gives the LV2 parameters their units in the bundle's metadata, which JUCE's LV2 writer leaves
# out, so that LV2 hosts show "ms" and "dB" as VST3 hosts do. Runs after the writer, each time.
# usage: cmake -DTTL=path/to/dsp.ttl -P AddLv2Units.cmake
file(READ "${TTL}" text)

foreach(parameter "Lookahead (ms)=ms" "Input Gain (dB)=db" "Output Volume (dB)=db")
    string(REPLACE "=" ";" pair "${parameter}")
    list(GET pair 0 label)
    list(GET pair 1 unit)
    string(REPLACE "rdfs:label \"${label}\" ;" "rdfs:label \"${label}\" ;\n\tunits:unit units:${unit} ;" text "${text}")
endforeach()

file(WRITE "${TTL}" "${text}")
