# The levelling view's parts, run in the unit tests without the app around them.
set(VOLMIRA_APP_LEVELLING_TESTS
    standalone/levelling/LevellingTestFiles.cpp
    standalone/levelling/TakeOverviewTests.cpp
    standalone/levelling/WaveformViewTests.cpp
    standalone/levelling/PreviewPlayerTests.cpp
    standalone/levelling/LevellingViewLibraryTests.cpp
    standalone/levelling/LevellingViewTests.cpp
    DesktopAtoms${VOLMIRA_PLATFORM}.cpp
)

# The levelling view's pictures in the guides (scripts/make-pictures.sh).
function(volmira_add_levelling_pictures)
    add_executable(volmira_levelling_pictures standalone/levelling/LevellingViewPictures.cpp standalone/levelling/LevellingTestFiles.cpp)
    target_link_libraries(volmira_levelling_pictures PRIVATE VolmiraShared volmira_app_levelling)
    volmira_link_as_compiled(volmira_levelling_pictures)
endfunction()
