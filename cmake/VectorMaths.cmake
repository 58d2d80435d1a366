# The vector maths that the engine's stages call, in one file for each instruction set, compiled
# with that set enabled: glibc's libmvec on Linux; on Windows, whose C runtime has none, xsimd's,
# one source compiled once for each set. OVVectorMath chooses at run time, so the plug-in still
# runs on any x86-64 processor. xsimd on Linux too would cost 16 to 19 % more per frame
# (docs/performance.md), so each system keeps its own.
set(VOLMIRA_SSE2_OPTIONS)
set(VOLMIRA_AVX2_OPTIONS -mavx2 -mfma)
set(VOLMIRA_AVX512_OPTIONS -mavx512f -mavx2 -mfma)
if(WIN32)
    # xsimd is header-only. Only its own folder joins the include path, through a link in the build
    # folder: the system's include folder holds glibc's headers.
    find_path(VOLMIRA_XSIMD_INCLUDE_DIR xsimd/xsimd.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(VOLMIRA_XSIMD_LINK_DIR "${CMAKE_CURRENT_BINARY_DIR}/xsimd-include")
    file(MAKE_DIRECTORY "${VOLMIRA_XSIMD_LINK_DIR}")
    file(CREATE_LINK "${VOLMIRA_XSIMD_INCLUDE_DIR}/xsimd" "${VOLMIRA_XSIMD_LINK_DIR}/xsimd" SYMBOLIC)
    set(VOLMIRA_VECTOR_KERNEL_SOURCES)
    foreach(set Sse2 Avx2 Avx512)
        set(kernels VolmiraVectorKernels${set})
        add_library(${kernels} OBJECT Source/engine/vector/OVVectorKernelsXsimd.cpp)
        target_include_directories(${kernels} PRIVATE Source)
        target_include_directories(${kernels} SYSTEM PRIVATE "${VOLMIRA_XSIMD_LINK_DIR}")
        target_link_libraries(${kernels} PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
        string(TOUPPER ${set} setName)
        target_compile_options(${kernels} PRIVATE ${VOLMIRA_${setName}_OPTIONS})
        list(APPEND VOLMIRA_VECTOR_KERNEL_SOURCES $<TARGET_OBJECTS:${kernels}>)
    endforeach()
    set(VOLMIRA_VECTOR_LIBRARIES)
else()
    set(VOLMIRA_VECTOR_KERNEL_SOURCES
        Source/engine/vector/OVVectorKernelsSse2.cpp
        Source/engine/vector/OVVectorKernelsAvx2.cpp
        Source/engine/vector/OVVectorKernelsAvx512.cpp)
    set_source_files_properties(Source/engine/vector/OVVectorKernelsAvx2.cpp PROPERTIES COMPILE_OPTIONS "${VOLMIRA_AVX2_OPTIONS}")
    set_source_files_properties(Source/engine/vector/OVVectorKernelsAvx512.cpp PROPERTIES COMPILE_OPTIONS "${VOLMIRA_AVX512_OPTIONS}")
    set(VOLMIRA_VECTOR_LIBRARIES mvec)
endif()
