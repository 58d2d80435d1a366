# The levelling view's parts, run in the unit tests without the app around them.
set(VOLMIRA_APP_LEVELLING_TESTS
    standalone/levelling/LevellingTestFiles.cpp
    standalone/levelling/LevellingViewLibraryTests.cpp
)
