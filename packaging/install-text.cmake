# Installs one text file (a man page, a README, a script) at install time, with the paths of the
# install written into it. Only then is the prefix known: `cmake --install --prefix X` and cpack's
# staging choose it after the configure step, and DESTDIR stages an install for another root.
# The install code that vhpack_install_text (CMakeLists.txt) writes includes this file and calls
#   vhpack_install_text_file(SOURCE file DESTINATION dir NAME name [GZIP] [CRLF]
#     [RELOCATABLE_ONLY] BINDIR dir DOCDIR dir VERSION version WORK dir [GZIP_PROGRAM gzip])
# SOURCE is the file in the source tree, DESTINATION its directory below the prefix ("." the top)
# and NAME its installed name; GZIP compresses it as Debian does (gzip -9n: no name, no time
# stamp, ".gz" added to NAME), CRLF ends its lines in "\r\n" (the texts a Windows user opens),
# RELOCATABLE_ONLY installs it only into a relocatable install (the tarball's own README).
# BINDIR and DOCDIR are where the programs and the documents go below the prefix, WORK a
# directory of the build tree for the files made here.
#
# A relocatable install is one that may be moved after it is made: the tarball, which is unpacked
# anywhere. cpack-project.cmake asks for it (environment VHPACK_RELOCATABLE_INSTALL=1); its
# texts then name paths relative to its top folder, and its programs as found on PATH.
#
# The placeholders, each replaced by its value escaped for the kind of file (a man page, *.1 to
# *.9: a shell word in roff, "\" as "\e" and "-" as "\-"; a shell script, *.sh: the value goes
# between single quotes; any other text: a shell word, quoted when it needs quotes). They stand
# in commands or after other text, never at the start of a line.
#   @VHPACK_DOC_DIR@   the documents' directory: absolute, or relative to the top of a
#                      relocatable install
#   @VHPACK_BIN@       what goes before a program's name in a command: nothing when the programs
#                      are in a directory on everyone's PATH (/usr/bin, /usr/local/bin) or the
#                      install is relocatable (its README puts its bin/ on PATH), else their
#                      absolute directory and "/"
#   @VHPACK_BIN_DIR@   the programs' absolute directory; empty in a relocatable install
#   @VHPACK_VERSION@   the project's version

# vhpack_escaped VAR VALUE KIND: VALUE as it must be written into a file of KIND (roff, sh or
# text).
function(vhpack_escaped var value kind)
  if(kind STREQUAL "sh")
    string(REPLACE "'" "'\\''" value "${value}")
  elseif(NOT value MATCHES "^[A-Za-z0-9_./+,:=%@-]*$")
    string(REPLACE "'" "'\\''" value "${value}")
    set(value "'${value}'")
  endif()
  if(kind STREQUAL "roff")
    string(REPLACE "\\" "\\e" value "${value}")
    string(REPLACE "-" "\\-" value "${value}")
  endif()
  set(${var} "${value}" PARENT_SCOPE)
endfunction()

# vhpack_below VAR PREFIX DIR: DIR below PREFIX (DIR itself when absolute), normalised.
function(vhpack_below var prefix dir)
  cmake_path(APPEND prefix "${dir}" OUTPUT_VARIABLE path)
  cmake_path(NORMAL_PATH path)
  string(REGEX REPLACE "(.)/+$" "\\1" path "${path}")
  set(${var} "${path}" PARENT_SCOPE)
endfunction()

function(vhpack_install_text_file)
  cmake_parse_arguments(PARSE_ARGV 0 arg "GZIP;CRLF;RELOCATABLE_ONLY"
    "SOURCE;DESTINATION;NAME;BINDIR;DOCDIR;VERSION;WORK;GZIP_PROGRAM" "")
  set(relocatable OFF)
  if("$ENV{VHPACK_RELOCATABLE_INSTALL}" STREQUAL "1")
    set(relocatable ON)
  endif()
  if(arg_RELOCATABLE_ONLY AND NOT relocatable)
    return()
  endif()

  # The prefix as the files will see it: absolute (a relative --prefix is taken from the working
  # directory, as the install does), without DESTDIR, which only stages the files.
  set(prefix "${CMAKE_INSTALL_PREFIX}")
  cmake_path(ABSOLUTE_PATH prefix NORMALIZE)
  string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")
  if(relocatable)
    set(doc_dir "${arg_DOCDIR}")
    set(bin "")
    set(bin_dir "")
  else()
    vhpack_below(doc_dir "${prefix}" "${arg_DOCDIR}")
    vhpack_below(bin_dir "${prefix}" "${arg_BINDIR}")
    if(bin_dir STREQUAL "/usr/bin" OR bin_dir STREQUAL "/usr/local/bin")
      set(bin "")
    else()
      set(bin "${bin_dir}/")
    endif()
  endif()

  get_filename_component(source_name "${arg_SOURCE}" NAME)
  if(source_name MATCHES "\\.[1-9]$")
    set(kind roff)
  elseif(source_name MATCHES "\\.sh$")
    set(kind sh)
  else()
    set(kind text)
  endif()
  file(READ "${arg_SOURCE}" text)
  foreach(placeholder DOC_DIR BIN BIN_DIR VERSION)
    if(placeholder STREQUAL "DOC_DIR")
      set(value "${doc_dir}")
    elseif(placeholder STREQUAL "BIN")
      set(value "${bin}")
    elseif(placeholder STREQUAL "BIN_DIR")
      set(value "${bin_dir}")
    else()
      set(value "${arg_VERSION}")
    endif()
    vhpack_escaped(value "${value}" ${kind})
    string(REPLACE "@VHPACK_${placeholder}@" "${value}" text "${text}")
  endforeach()
  if(text MATCHES "@VHPACK_[A-Z_]*@")
    message(FATAL_ERROR "${arg_SOURCE}: no such placeholder: ${CMAKE_MATCH_0}")
  endif()
  if(arg_CRLF)
    string(REPLACE "\r\n" "\n" text "${text}")
    string(REPLACE "\n" "\r\n" text "${text}")
  endif()

  # The file is made in a directory of its own (one per file and kind of install), installed by
  # file(INSTALL), which adds DESTDIR, keeps the install manifest and prints the usual line, and
  # removed again.
  string(MD5 run "${prefix} ${relocatable} ${arg_DESTINATION}/${arg_NAME}")
  set(made "${arg_WORK}/${run}/${arg_NAME}")
  file(WRITE "${made}" "${text}")
  if(arg_GZIP)
    execute_process(COMMAND "${arg_GZIP_PROGRAM}" -9n -c "${made}" OUTPUT_FILE "${made}.gz"
      COMMAND_ERROR_IS_FATAL ANY)
    set(made "${made}.gz")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${arg_DESTINATION}" TYPE FILE
    FILES "${made}")
  file(REMOVE_RECURSE "${arg_WORK}/${run}")
  # file(INSTALL) lists what it installed in this variable, for install_manifest.txt.
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
