# Writes the build's version header: the program version and the version-control id of the
# checkout (`git describe --always --dirty`), empty outside a git checkout or without git.
# Run at every build; the header is rewritten only when its text changes, so a rebuild
# recompiles nothing when the id stayed the same.
# Usage: cmake -DSOURCE_DIR=... -DOUTPUT=... -DVERSION=... -P vcsid.cmake
set(id "")
find_program(GIT_PROGRAM git)
if(GIT_PROGRAM)
  # Only the checkout of these sources: an unpacked copy inside another repository has none.
  execute_process(COMMAND ${GIT_PROGRAM} rev-parse --show-toplevel
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(top)
    file(REAL_PATH "${top}" top)
  endif()
endif()
if(GIT_PROGRAM AND top STREQUAL source)
  execute_process(COMMAND ${GIT_PROGRAM} describe --always --dirty
                  WORKING_DIRECTORY ${SOURCE_DIR}
                  OUTPUT_VARIABLE id OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE failed ERROR_QUIET)
  if(failed)
    set(id "")
  endif()
endif()
set(text "// Generated at build time; do not edit.\n#pragma once\n#define VX_VERSION \"${VERSION}\"\n#define VX_VCS_ID \"${id}\"\n")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
