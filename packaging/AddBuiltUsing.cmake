# Runs after CPack has built the Debian package: adds the Built-Using field to its control file.
# CPACK_BUILT_USING comes from the project's CPack configuration.
foreach(package IN LISTS CPACK_PACKAGE_FILES)
    set(unpacked "${package}.unpacked")
    file(REMOVE_RECURSE "${unpacked}")
    execute_process(COMMAND dpkg-deb -R "${package}" "${unpacked}" COMMAND_ERROR_IS_FATAL ANY)
    file(READ "${unpacked}/DEBIAN/control" control)
    string(STRIP "${control}" control)
    file(WRITE "${unpacked}/DEBIAN/control" "${control}\nBuilt-Using: ${CPACK_BUILT_USING}\n")
    execute_process(COMMAND dpkg-deb --build --root-owner-group "${unpacked}" "${package}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
    file(REMOVE_RECURSE "${unpacked}")
endforeach()
