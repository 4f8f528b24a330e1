# The machine for a browser page (Emscripten): the shared machine code without the SDL window,
# SDL's pads, libpng, ENet, libsodium and the routers' port mapping, and this folder's page
# backend in their place.
list(FILTER _src EXCLUDE REGEX "/machine/(sdl/|files/png\\.cpp$|net/(hub_link|join_proof|port_mapping)\\.cpp$)")
add_library(drell_machine STATIC ${_src})
target_include_directories(drell_machine PRIVATE ${PROJECT_SOURCE_DIR}/src INTERFACE ${DRELL_INCLUDE_DIR})
drell_warnings(drell_machine)
# musl's CMSG_NXTHDR compares a signed with an unsigned length on 32-bit targets.
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/ipx/ipx.cpp PROPERTIES COMPILE_OPTIONS -Wno-sign-compare)
