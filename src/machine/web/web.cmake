# The machine for a browser page (Emscripten): the shared machine code without the SDL window,
# SDL's pads and libpng, and this folder's page backend in their place.
file(GLOB _machine CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
list(FILTER _machine EXCLUDE REGEX "/(backend_sdl|pads_sdl|png)\\.cpp$")
file(GLOB _page CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/*.cpp)
add_library(drell_machine STATIC ${_machine} ${_page})
target_include_directories(drell_machine PUBLIC ${PROJECT_SOURCE_DIR}/src)
# Only the shared card code includes <SDL.h>; in a page it finds the no-device stand-in.
target_include_directories(drell_machine PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/web/nosdl)
drell_warnings(drell_machine)
# musl's CMSG_NXTHDR compares a signed with an unsigned length on 32-bit targets.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ipx.cpp PROPERTIES COMPILE_OPTIONS -Wno-sign-compare)
