# The include tree the game's libraries see: each subsystem's folder whole, and of the machine
# only its public headers (every header outside a detail/ folder). Made of links into src/, so
# an edit shows at once. Only the machine's own sources, its tests, the benchmarks and the
# fuzz targets see src/ itself, and with it the machine's private headers.
set(DRELL_INCLUDE_DIR ${CMAKE_BINARY_DIR}/include)
file(MAKE_DIRECTORY ${DRELL_INCLUDE_DIR})

file(GLOB _subsystems RELATIVE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/src/*)
foreach(sub ${_subsystems})
  if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${sub} AND NOT sub STREQUAL "machine")
    # Made again each time (a build folder may outlive the tree it was made for); removing a
    # link never touches what it points to.
    if(IS_SYMLINK ${DRELL_INCLUDE_DIR}/${sub})
      file(REMOVE ${DRELL_INCLUDE_DIR}/${sub})
    endif()
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${sub} ${DRELL_INCLUDE_DIR}/${sub} SYMBOLIC)
  endif()
endforeach()

# The machine's part is made afresh at every configure, so a header that moved into detail/
# (or away) is gone from it. It holds nothing but links to files and the folders around them.
file(REMOVE_RECURSE ${DRELL_INCLUDE_DIR}/machine)
file(GLOB_RECURSE _public CONFIGURE_DEPENDS RELATIVE ${PROJECT_SOURCE_DIR}/src/machine
  ${PROJECT_SOURCE_DIR}/src/machine/*.h)
list(FILTER _public EXCLUDE REGEX "(^|/)detail/")
foreach(header ${_public})
  get_filename_component(_dir ${DRELL_INCLUDE_DIR}/machine/${header} DIRECTORY)
  file(MAKE_DIRECTORY ${_dir})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/machine/${header} ${DRELL_INCLUDE_DIR}/machine/${header} SYMBOLIC)
endforeach()
