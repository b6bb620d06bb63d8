# The core's layers. Each folder is one static library that links only the layers below it.
# A layer's headers are reached through an include root of its own that holds nothing but a
# link to its folder, so a source sees exactly the folders of the layers it links: an include
# of a higher layer does not build.
function(korvel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;DEPENDS")
  set(root ${CMAKE_BINARY_DIR}/layers/${name})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${name} ${root}/${name} SYMBOLIC)
  add_library(korvel_${name} STATIC ${LAYER_SOURCES})
  target_include_directories(korvel_${name} PUBLIC ${root})
  target_link_libraries(korvel_${name} PUBLIC ${LAYER_DEPENDS})
  korvel_warnings(korvel_${name})
endfunction()
