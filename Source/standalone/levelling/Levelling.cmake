# The app's levelling view: takes dropped on the app, measured, levelled through the plug-in's
# own processor by the levelling library, heard before and after. A library of its own, so that
# the unit tests run it without the app around it; only the app and the tests link it.
set(VOLMIRA_APP_PREVIEW_SOURCES
    Source/standalone/levelling/OVTakeOverview.cpp
    Source/standalone/levelling/OVWaveformView.cpp
    Source/standalone/levelling/OVPreviewPlayer.cpp
)

set(VOLMIRA_APP_VIEW_SOURCES
    Source/standalone/levelling/OVTakeTable.cpp
    Source/standalone/levelling/OVLevellingView.cpp
    Source/standalone/levelling/OVLevellingWindow.cpp)

add_library(volmira_app_levelling STATIC
    # What the user chooses, and what becomes of each take.
    Source/standalone/levelling/OVLevellingChoices.cpp
    Source/standalone/levelling/OVTakes.cpp
    Source/standalone/levelling/OVTakeCollector.cpp
    Source/standalone/levelling/OVProcessorSlot.cpp
    Source/standalone/levelling/OVLevellingBatch.cpp
    Source/standalone/levelling/OVOutputPlan.cpp
    Source/standalone/levelling/OVEquivalentCommand.cpp
    Source/standalone/levelling/OVThreadPriority${VOLMIRA_PLATFORM}.cpp
    # Hearing and seeing a take.
    ${VOLMIRA_APP_PREVIEW_SOURCES}
    # The view and its window.
    ${VOLMIRA_APP_VIEW_SOURCES})
# The shared code's JUCE settings stay private: the app's own sources are compiled with the
# standalone wrapper's, which name the format being built.
target_include_directories(volmira_app_levelling PUBLIC "${PROJECT_SOURCE_DIR}/Source" "${PROJECT_SOURCE_DIR}/levelling")
target_link_libraries(volmira_app_levelling PRIVATE volmira_levelling_app VolmiraShared)
