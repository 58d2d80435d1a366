# The factory presets, made at build time from their table (Source/presets/OVFactoryPresetTable.h)
# by the preset writer (tools/factory-presets), a program for the build machine: a native build
# builds it as one of its targets, a cross-build as a project of its own with the build machine's
# compiler, so the Windows build ships the very files the Linux build does. Into
# ${VOLMIRA_FACTORY_PRESET_DIR}:
#   NAME.vstpreset          one per preset, compiled into the plug-in (VolmiraFactoryPresets,
#                           namespace FactoryPresetData) and installed where VST3 hosts look for
#                           presets
#   manifest-presets.ttl    their LV2 presets, which cmake/Exports.cmake appends to the LV2
#                           bundle's manifest
include_guard(GLOBAL)

# The class ID of the plug-in's processor as a VST3 preset file names it (the FUID's text): the two
# words of JUCE's VST3 wrapper, then the manufacturer's and the plug-in's codes.
string(HEX "${VOLMIRA_MANUFACTURER_CODE}" VOLMIRA_MANUFACTURER_HEX)
string(HEX "${VOLMIRA_PLUGIN_CODE}" VOLMIRA_PLUGIN_HEX)
string(TOUPPER "ABCDEF019182FAEB${VOLMIRA_MANUFACTURER_HEX}${VOLMIRA_PLUGIN_HEX}" VOLMIRA_VST3_CLASS_ID)

set(VOLMIRA_FACTORY_PRESET_TABLE "${PROJECT_SOURCE_DIR}/Source/presets/OVFactoryPresetTable.h")
set(VOLMIRA_FACTORY_PRESET_DIR "${CMAKE_BINARY_DIR}/factory-presets")

# The names, one preset a line of the table, its name first; the writer refuses to write when
# they are not the table's own.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VOLMIRA_FACTORY_PRESET_TABLE}")
file(STRINGS "${VOLMIRA_FACTORY_PRESET_TABLE}" VOLMIRA_FACTORY_PRESET_LINES REGEX "^ *{ \"[^\"]+\",")
set(VOLMIRA_FACTORY_PRESET_NAMES "")
set(VOLMIRA_FACTORY_PRESET_FILES "")
foreach(line IN LISTS VOLMIRA_FACTORY_PRESET_LINES)
    string(REGEX REPLACE "^ *{ \"([^\"]+)\",.*$" "\\1" name "${line}")
    list(APPEND VOLMIRA_FACTORY_PRESET_NAMES "${name}")
    list(APPEND VOLMIRA_FACTORY_PRESET_FILES "${VOLMIRA_FACTORY_PRESET_DIR}/${name}.vstpreset")
endforeach()
if(NOT VOLMIRA_FACTORY_PRESET_NAMES)
    message(FATAL_ERROR "no factory presets found in ${VOLMIRA_FACTORY_PRESET_TABLE}")
endif()

set(VOLMIRA_PRESET_WRITER_SOURCES
    "${PROJECT_SOURCE_DIR}/tools/factory-presets/CMakeLists.txt"
    "${PROJECT_SOURCE_DIR}/tools/factory-presets/PresetWriter.cpp"
    "${PROJECT_SOURCE_DIR}/tools/factory-presets/Vst3PresetFile.cpp"
    "${PROJECT_SOURCE_DIR}/tools/factory-presets/Vst3PresetFile.h"
    "${PROJECT_SOURCE_DIR}/Source/params/OVParameterTable.h"
    "${PROJECT_SOURCE_DIR}/Source/state/OVStateBlob.cpp"
    "${PROJECT_SOURCE_DIR}/Source/state/OVStateBlob.h"
    "${VOLMIRA_FACTORY_PRESET_TABLE}")

if(CMAKE_CROSSCOMPILING)
    include(ExternalProject)
    set(VOLMIRA_PRESET_WRITER_BUILD "${CMAKE_BINARY_DIR}/preset-writer")
    set(VOLMIRA_PRESET_WRITER "${VOLMIRA_PRESET_WRITER_BUILD}/volmira-preset-writer")
    set(VOLMIRA_PRESET_WRITER_ARGS -DCMAKE_BUILD_TYPE=Release)
    if(CCACHE_PROGRAM)
        list(APPEND VOLMIRA_PRESET_WRITER_ARGS "-DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE_PROGRAM}")
    endif()
    # No toolchain file: the build machine's own compiler and JUCE. The environment that the
    # toolchain file gave pkg-config is not passed on.
    ExternalProject_Add(volmira_preset_writer_native
        SOURCE_DIR "${PROJECT_SOURCE_DIR}/tools/factory-presets"
        BINARY_DIR "${VOLMIRA_PRESET_WRITER_BUILD}"
        CMAKE_COMMAND "${CMAKE_COMMAND}" -E env --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_SYSROOT_DIR "${CMAKE_COMMAND}"
        CMAKE_ARGS ${VOLMIRA_PRESET_WRITER_ARGS}
        BUILD_ALWAYS TRUE
        INSTALL_COMMAND ""
        BUILD_BYPRODUCTS "${VOLMIRA_PRESET_WRITER}")
    set(VOLMIRA_PRESET_WRITER_DEPENDS volmira_preset_writer_native "${VOLMIRA_PRESET_WRITER}")
else()
    add_subdirectory("${PROJECT_SOURCE_DIR}/tools/factory-presets" "${CMAKE_BINARY_DIR}/tools/factory-presets")
    set(VOLMIRA_PRESET_WRITER "$<TARGET_FILE:volmira-preset-writer>")
    set(VOLMIRA_PRESET_WRITER_DEPENDS volmira-preset-writer)
endif()

# The files are compiled into the plug-in, which lists and loads them with nothing installed, by
# juceaide as juce_add_binary_data would; that function takes only files that exist when CMake
# runs and does not see them change, so the command runs juceaide itself, after the writer.
set(VOLMIRA_FACTORY_PRESET_DATA_DIR "${CMAKE_BINARY_DIR}/factory-preset-data")
set(VOLMIRA_FACTORY_PRESET_DATA_SOURCES "${VOLMIRA_FACTORY_PRESET_DATA_DIR}/FactoryPresetData.h")
list(LENGTH VOLMIRA_FACTORY_PRESET_FILES VOLMIRA_FACTORY_PRESET_COUNT)
foreach(index RANGE 1 ${VOLMIRA_FACTORY_PRESET_COUNT})
    list(APPEND VOLMIRA_FACTORY_PRESET_DATA_SOURCES "${VOLMIRA_FACTORY_PRESET_DATA_DIR}/BinaryData${index}.cpp")
endforeach()
list(JOIN VOLMIRA_FACTORY_PRESET_FILES "\n" VOLMIRA_FACTORY_PRESET_FILE_LIST)
file(WRITE "${CMAKE_BINARY_DIR}/factory-preset-files.txt" "${VOLMIRA_FACTORY_PRESET_FILE_LIST}\n")

add_custom_command(
    OUTPUT ${VOLMIRA_FACTORY_PRESET_FILES} "${VOLMIRA_FACTORY_PRESET_DIR}/manifest-presets.ttl"
           ${VOLMIRA_FACTORY_PRESET_DATA_SOURCES}
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${VOLMIRA_FACTORY_PRESET_DIR}" "${VOLMIRA_FACTORY_PRESET_DATA_DIR}"
    COMMAND "${VOLMIRA_PRESET_WRITER}" "${VOLMIRA_FACTORY_PRESET_DIR}" "${VOLMIRA_LV2_URI}" "${VOLMIRA_MANUFACTURER_CODE}"
            "${VOLMIRA_PLUGIN_CODE}" ${VOLMIRA_FACTORY_PRESET_NAMES}
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${VOLMIRA_FACTORY_PRESET_DATA_DIR}"
    COMMAND juce::juceaide binarydata FactoryPresetData FactoryPresetData.h "${VOLMIRA_FACTORY_PRESET_DATA_DIR}"
            "${CMAKE_BINARY_DIR}/factory-preset-files.txt"
    DEPENDS ${VOLMIRA_PRESET_WRITER_DEPENDS} ${VOLMIRA_PRESET_WRITER_SOURCES}
    COMMENT "Writing the factory presets"
    VERBATIM)

add_library(VolmiraFactoryPresets STATIC ${VOLMIRA_FACTORY_PRESET_DATA_SOURCES})
target_include_directories(VolmiraFactoryPresets INTERFACE "${VOLMIRA_FACTORY_PRESET_DATA_DIR}")
set_target_properties(VolmiraFactoryPresets PROPERTIES POSITION_INDEPENDENT_CODE ON)
