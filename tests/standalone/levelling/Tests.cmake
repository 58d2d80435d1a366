# The levelling view's parts, run in the unit tests without the app around them.
set(VOLMIRA_APP_LEVELLING_TESTS
    standalone/levelling/LevellingTestFiles.cpp
    standalone/levelling/LevellingTestSystem${VOLMIRA_PLATFORM}.cpp
    standalone/levelling/TakeOverviewTests.cpp
    standalone/levelling/WaveformViewTests.cpp
    standalone/levelling/PreviewPlayerTests.cpp
    standalone/levelling/LevellingViewLibraryTests.cpp
    standalone/levelling/LevellingViewTests.cpp
    DesktopAtoms${VOLMIRA_PLATFORM}.cpp
)

# The levelling view's pictures in the guides (scripts/make-pictures.sh), and its figures of
# memory and message-thread stalls on a long take and a large batch (docs/performance.md); run
# by hand, not by CTest.
function(volmira_add_levelling_programs)
    foreach(program pictures figures)
        set(target volmira_levelling_${program})
        string(SUBSTRING ${program} 0 1 first)
        string(TOUPPER ${first} first)
        string(SUBSTRING ${program} 1 -1 rest)
        add_executable(${target} standalone/levelling/LevellingView${first}${rest}.cpp standalone/levelling/LevellingTestFiles.cpp DesktopAtoms${VOLMIRA_PLATFORM}.cpp)
        target_link_libraries(${target} PRIVATE VolmiraShared volmira_app_levelling)
        if(NOT WIN32)
            target_link_libraries(${target} PRIVATE X11::X11)
        endif()
        volmira_link_as_compiled(${target})
    endforeach()
endfunction()
