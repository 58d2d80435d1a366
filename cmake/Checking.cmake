# The checking builds: AddressSanitizer with UndefinedBehaviorSanitizer, ThreadSanitizer, or the
# libFuzzer targets. Each instruments every target of the build, JUCE's modules included.

# The checking builds compile JUCE's modules with instrumentation, twice over with the host kit.
# At -O1 with line tables they compile in well under half the time of RelWithDebInfo's -O2 -g
# (juce_gui_basics under AddressSanitizer and UndefinedBehaviorSanitizer: 130 s of CPU
# against 340 s), and their reports still name every file and line.
if(VOLMIRA_SANITIZERS OR VOLMIRA_TSAN OR VOLMIRA_FUZZ)
    foreach(language C CXX)
        set(CMAKE_${language}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
    endforeach()
endif()

if(VOLMIRA_SANITIZERS)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VOLMIRA_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(VOLMIRA_FUZZ)
    # The fuzz targets link the fuzzer runtime themselves (tests/fuzz).
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
endif()
