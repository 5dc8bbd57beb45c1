# Run by cpack after it made an archive (CPACK_POST_BUILD_SCRIPTS): writes the .tar.gz and .zip
# anew from the same staged files, so that the same files give the same bytes on any machine:
# entries in name order (C locale), each with the one time SOURCE_DATE_EPOCH (set by
# cpack-project.cmake), owner and group 0, modes rw-r--r-- / rwxr-xr-x whatever the umask, and
# no name, time or owner in the compressed stream (gzip -n; zip -X keeps no extra fields, and
# the DOS times are written in UTC). CPack's own writer takes the order in which the file
# system lists the files, and the zip entries keep the builder's user and group; the Debian
# package needs none of this (its generator sorts and writes root as the owner).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "reproducible archives need SOURCE_DATE_EPOCH")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    set(kind tgz)
  elseif(package MATCHES "\\.zip$")
    set(kind zip)
  else()
    continue()
  endif()
  # The staged tree: <top-level directory>/<package file name>, the archive's one folder.
  set(stage "${CPACK_TOPLEVEL_DIRECTORY}")
  set(root "${CPACK_PACKAGE_FILE_NAME}")
  if(NOT IS_DIRECTORY "${stage}/${root}")
    message(FATAL_ERROR "no staged files in ${stage}/${root}")
  endif()
  execute_process(COMMAND chmod -R u=rwX,go=rX "${root}" WORKING_DIRECTORY "${stage}"
    COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find "${root}" -exec touch -h -d "@${epoch}" {} +
    WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE "${package}")
  if(kind STREQUAL "tgz")
    execute_process(
      COMMAND env LC_ALL=C tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu
        -cf - "${root}"
      COMMAND gzip -9n
      OUTPUT_FILE "${package}" WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  else()
    execute_process(
      COMMAND env LC_ALL=C find "${root}"
      COMMAND env LC_ALL=C sort
      COMMAND env TZ=UTC zip -q -X -9 -@ "${package}"
      WORKING_DIRECTORY "${stage}" COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
