# Writes OUT: the build's identity for recordings, the version and the
# source's commit (a run recorded by one build replays only on the same).
# Rewritten only when it changes, so a build without a new commit compiles nothing.
set(id "${VERSION}")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SRC}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(NOT failed AND commit)
    set(id "${VERSION}+${commit}")
  endif()
endif()
file(WRITE "${OUT}.new" "#pragma once\n#define GLOWSHOT_BUILD_ID \"${id}\"\n")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
