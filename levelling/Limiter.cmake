# The levelling tool's true-peak limiter, its meters (loudness and true peak) and its speech
# rider: plain C++17 and its standard library, no JUCE, so that every configuration builds them
# (Linux, MinGW, the sanitizer and fuzz builds).
add_library(volmira_limiter STATIC
    "${CMAKE_CURRENT_LIST_DIR}/GatedLoudness.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SpeechActivity.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/SpeechRider.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TruePeakLimiter.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/TruePeakMeter.cpp")
# The meters round as libebur128 rounds, with no fused multiply-add where the target has one.
set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/GatedLoudness.cpp" "${CMAKE_CURRENT_LIST_DIR}/TruePeakMeter.cpp" PROPERTIES
    COMPILE_OPTIONS "$<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-ffp-contract=off>")
target_include_directories(volmira_limiter PUBLIC "${CMAKE_CURRENT_LIST_DIR}")
target_compile_features(volmira_limiter PUBLIC cxx_std_17)
set_target_properties(volmira_limiter PROPERTIES POSITION_INDEPENDENT_CODE ON)

# The warnings the limiter, its tests and its measurements are kept clean of.
set(VOLMIRA_LIMITER_WARNINGS
    $<$<OR:$<CXX_COMPILER_ID:GNU>,$<CXX_COMPILER_ID:Clang>>:-Wall;-Wextra;-Wshadow;-Wconversion;-Wsign-conversion;-Wfloat-conversion>)
target_compile_options(volmira_limiter PRIVATE ${VOLMIRA_LIMITER_WARNINGS})

# What the limiter does to the sound (sines and speech, read by libebur128 and libsndfile), its
# cost beside a plain copy, and the meter's beside libebur128's. Not run by CTest: their figures
# are read, not judged. The fuzz build makes none of them.
if(VOLMIRA_BUILD_BENCHMARKS AND NOT VOLMIRA_TSAN AND NOT VOLMIRA_FUZZ AND NOT WIN32)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VOLMIRA_LIMITER_AUDIO REQUIRED IMPORTED_TARGET libebur128 sndfile)
    find_package(benchmark REQUIRED)

    add_executable(volmira_limiter_distortion "${CMAKE_CURRENT_LIST_DIR}/../benchmarks/LimiterDistortion.cpp")
    target_link_libraries(volmira_limiter_distortion PRIVATE volmira_limiter PkgConfig::VOLMIRA_LIMITER_AUDIO)
    target_compile_options(volmira_limiter_distortion PRIVATE ${VOLMIRA_LIMITER_WARNINGS})
    target_compile_definitions(volmira_limiter_distortion PRIVATE
        VOLMIRA_SPEECH_TAKES_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/../scripts/make-speech-takes.sh")

    add_executable(volmira_limiter_benchmarks "${CMAKE_CURRENT_LIST_DIR}/../benchmarks/LimiterBenchmarks.cpp")
    target_link_libraries(volmira_limiter_benchmarks PRIVATE volmira_limiter PkgConfig::VOLMIRA_LIMITER_AUDIO benchmark::benchmark)
    target_compile_options(volmira_limiter_benchmarks PRIVATE ${VOLMIRA_LIMITER_WARNINGS})
endif()
