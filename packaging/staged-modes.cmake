# Run by cpack once the files are staged, before any archive is made (CPACK_PRE_BUILD_SCRIPTS):
# every staged file and directory gets rw-r--r-- or rwxr-xr-x, whatever the umask of the build,
# so that every archive, the Debian package included, holds the same modes.
execute_process(COMMAND chmod -R u=rwX,go=rX "${CPACK_TOPLEVEL_DIRECTORY}" COMMAND_ERROR_IS_FATAL ANY)
