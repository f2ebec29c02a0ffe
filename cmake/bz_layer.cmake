# bz_layer(NAME LINKED...): one library per layer; every .cpp below src/NAME belongs to it except
# tests, the program's main and the counting allocator that only tests link. The host build and
# the Windows build both use it.
set(BZ_LAYER_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

function(bz_layer name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${BZ_LAYER_ROOT}/src/${name}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_test\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/src/zarn/main\\.cpp$")
  list(FILTER sources EXCLUDE REGEX "/src/testing/allocation_counter\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${BZ_LAYER_ROOT}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${BZ_LAYER_ROOT}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()
