# ccache, when it is there, shares compiled objects between build folders and clones (the scripts
# set its base folder to the source folder). The precompiled headers need it to ignore the
# compiler's predefined macros and time stamps, and the files' times, which a header made
# moments ago always has.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(VOLMIRA_CCACHE_LAUNCHER "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${CCACHE_PROGRAM}")
    set(CMAKE_C_COMPILER_LAUNCHER ${VOLMIRA_CCACHE_LAUNCHER})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${VOLMIRA_CCACHE_LAUNCHER})
endif()
