# On Linux the standalone app plays through JACK or ALSA; JACK's library is opened at run time
# when it is there, so it is not a dependency. On Windows it plays through JUCE's defaults
# (WASAPI and DirectSound), and JUCE, which Debian builds against the system's zlib, libpng and
# libjpeg, links the static Windows builds of them.
if(WIN32)
    # Only static libraries, so that what ships imports nothing but Windows' own DLLs (MinGW's
    # zlib also comes as a DLL). Set here, as CMake's platform settings replace a toolchain's.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(VOLMIRA_JUCE_WINDOWS_DEPS REQUIRED IMPORTED_TARGET zlib libpng libjpeg)
    # JUCE built with MinGW draws text with GDI whatever this says; saying so spares its warning.
    set(VOLMIRA_JUCE_LIBRARY_DEFINITIONS JUCE_INCLUDE_PNGLIB_CODE=0 JUCE_INCLUDE_JPEGLIB_CODE=0 JUCE_USE_DIRECTWRITE=0)
    include_directories(BEFORE "${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-include")
    set(VOLMIRA_JUCE_LIBRARIES PkgConfig::VOLMIRA_JUCE_WINDOWS_DEPS)
    set(VOLMIRA_AUDIO_DEVICE_DEFINITIONS)
else()
    set(VOLMIRA_JUCE_LIBRARY_DEFINITIONS)
    set(VOLMIRA_JUCE_LIBRARIES juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    set(VOLMIRA_AUDIO_DEVICE_DEFINITIONS JUCE_JACK=1 JUCE_ALSA=1)
endif()
