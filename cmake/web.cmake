# The browser build (Emscripten). The data files and the built-in pictures come from a native
# build, which draws them (DRELL_HOST_BUILD; `make web` makes build/default's first).
set(DRELL_HOST_BUILD ${PROJECT_SOURCE_DIR}/build/default CACHE PATH "Native build whose data the page packs")
set(DRELL_DATA_DIR ${DRELL_HOST_BUILD}/data)
set(DRELL_GEN_DIR ${DRELL_HOST_BUILD}/generated)
if(NOT EXISTS ${DRELL_GEN_DIR}/images_data.cpp)
  message(FATAL_ERROR "no drawn data in ${DRELL_HOST_BUILD}: build its drell_data target first")
endif()
add_custom_target(drell_data)
set(DRELL_TESTS OFF CACHE BOOL "" FORCE)
set(DRELL_BENCH OFF CACHE BOOL "" FORCE)

# The page: the program as drellvane.js and .wasm, the data files packed beside them (the
# test demos in /fixtures), and our own index.html. The game's waits give the page its turn
# through Asyncify.
set(DRELL_WEB_DIR ${PROJECT_SOURCE_DIR}/src/machine/web)
function(drell_web_page target)
  set_target_properties(${target} PROPERTIES SUFFIX ".js")
  target_link_options(${target} PRIVATE
    -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144
    -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=134217728 -sTOTAL_STACK=8388608
    -sEXIT_RUNTIME=1 -sFORCE_FILESYSTEM=1 -lidbfs.js
    "-sEXPORTED_RUNTIME_METHODS=['FS','ENV','addRunDependency','removeRunDependency','stringToUTF8','UTF8ToString']"
    "SHELL:--pre-js ${DRELL_WEB_DIR}/page.js"
    "SHELL:--exclude-file *.mkdata-stamp"
    "SHELL:--preload-file ${DRELL_DATA_DIR}@/data"
    "SHELL:--preload-file ${PROJECT_SOURCE_DIR}/tests/fixtures@/fixtures")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${DRELL_WEB_DIR}/page.js)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy ${DRELL_WEB_DIR}/index.html ${CMAKE_BINARY_DIR}/index.html
    VERBATIM)
endfunction()
