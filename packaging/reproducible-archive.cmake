# Run by cpack after it made an archive (CPACK_POST_BUILD_SCRIPTS), so that the same files give
# the same bytes on any machine.
#
# The .tar.gz and .zip are written anew from the staged files (their modes already fixed by
# staged-modes.cmake): entries in name order (C locale), each with the one time
# SOURCE_DATE_EPOCH (set by cpack-project.cmake), owner and group 0, and no name, time or owner
# in the compressed stream (gzip -n; zip -X keeps no extra fields, and the DOS times are written
# in UTC). CPack's own writer takes the order in which the file system lists the files, and its
# zip entries keep the builder's user and group.
#
# The Debian package is sorted, owned by root and timed by its generator; only the modes of its
# three ar members follow the umask. They are set to rw-r--r-- in place.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  message(FATAL_ERROR "reproducible archives need SOURCE_DATE_EPOCH")
endif()
set(epoch "$ENV{SOURCE_DATE_EPOCH}")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(package MATCHES "\\.tar\\.gz$")
    set(kind tgz)
  elseif(package MATCHES "\\.zip$")
    set(kind zip)
  elseif(package MATCHES "\\.deb$")
    # ar: the 8-byte magic, then per member a 60-byte header (name 16, time 12, owner 6,
    # group 6, mode 8, size 10, end 2) and its data, padded to an even length.
    file(SIZE "${package}" deb_size)
    set(offset 8)
    while(offset LESS deb_size)
      math(EXPR size_at "${offset} + 48")
      file(READ "${package}" member_size OFFSET ${size_at} LIMIT 10)
      string(STRIP "${member_size}" member_size)
      if(NOT member_size MATCHES "^[0-9]+$")
        message(FATAL_ERROR "${package}: no ar member header at ${offset}")
      endif()
      math(EXPR mode_at "${offset} + 40")
      execute_process(COMMAND sh -c "printf '100644  ' | dd of=\"$1\" bs=1 seek=$2 conv=notrunc status=none"
        sh "${package}" ${mode_at} COMMAND_ERROR_IS_FATAL ANY)
      math(EXPR offset "${offset} + 60 + ${member_size} + ${member_size} % 2")
    endwhile()
    continue()
  else()
    continue()
  endif()
  # The staged tree: <top-level directory>/<package file name>, the archive's one folder.
  set(stage "${CPACK_TOPLEVEL_DIRECTORY}")
  set(root "${CPACK_PACKAGE_FILE_NAME}")
  if(NOT IS_DIRECTORY "${stage}/${root}")
    message(FATAL_ERROR "no staged files in ${stage}/${root}")
  endif()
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
