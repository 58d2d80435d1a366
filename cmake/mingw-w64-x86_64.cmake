# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads flavour, which has
# std::thread and std::mutex). The libraries the build needs beyond the toolchain's own come from
# scripts/build-windows-deps.sh, whose prefix is passed in VOLMIRA_MINGW_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VOLMIRA_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VOLMIRA_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VOLMIRA_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VOLMIRA_MINGW_TRIPLE}-windres)

# Try-compiles see the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VOLMIRA_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${VOLMIRA_MINGW_TRIPLE} ${VOLMIRA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's CMake support is the build machine's (Debian's juce-modules-source), and builds for any
# target; the search for packages is otherwise kept to the Windows folders.
if(NOT JUCE_DIR)
    file(GLOB VOLMIRA_JUCE_CONFIGS /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake)
    if(VOLMIRA_JUCE_CONFIGS)
        list(GET VOLMIRA_JUCE_CONFIGS 0 VOLMIRA_JUCE_CONFIG)
        get_filename_component(JUCE_DIR "${VOLMIRA_JUCE_CONFIG}" DIRECTORY CACHE)
    endif()
endif()

# pkg-config finds only Windows libraries, and links them statically.
set(ENV{PKG_CONFIG_LIBDIR} "${VOLMIRA_MINGW_PREFIX}/lib/pkgconfig:/usr/${VOLMIRA_MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
set(PKG_CONFIG_ARGN --static)

# Wine runs what was built, for the tests and for CMake's own checks.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Every library is linked in, the C and C++ runtimes too: a bundle imports nothing but Windows'
# own DLLs (the project finds only static libraries).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
