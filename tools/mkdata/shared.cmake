# Pure game sources that mkdata compiles in directly (it must not link the game's libraries),
# and the tools' own stand-in for the run-time error end that game tables call on a bad index.
list(APPEND MKDATA_SHARED
  ${PROJECT_SOURCE_DIR}/src/machine/runtime/random.cpp
  ${PROJECT_SOURCE_DIR}/src/battle/setup/password.cpp
  ${PROJECT_SOURCE_DIR}/src/machine/files/png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/support/runerror_tool.cpp)
# Seen by the test folder too (tests/mkdata compiles the same sources).
set(MKDATA_SHARED ${MKDATA_SHARED} CACHE INTERNAL "")
