# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The core's layers. Each folder is one static library that links only the layers below it.
# A layer's headers are reached through an include root of its own that holds nothing but a
# link to its folder, so a source sees exactly the folders of the layers it links: an include
# of a higher layer does not build.

# Gives `target` the include root of `folder` (a folder of the source tree), for itself and
# the targets that link it.
option(KORVEL_SHARED_LIBRARIES
  "Build the core's layers and the development gateway as shared libraries (on in the presets)"
  OFF)
# Every test and benchmark program links the whole core and the gateway: as static libraries,
# each program would carry its own copy of them and of their debug information (about 150 MB).
if(KORVEL_SHARED_LIBRARIES)
  set(KORVEL_LIBRARY_TYPE SHARED)
  # Installed programs find the layers in a folder of their own (see korvel_install_layers).
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}/korvel")
else()
  set(KORVEL_LIBRARY_TYPE STATIC)
endif()

function(korvel_include_root target folder)
  set(root ${CMAKE_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
endfunction()

function(korvel_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;DEPENDS")
  add_library(korvel_${name} ${KORVEL_LIBRARY_TYPE} ${LAYER_SOURCES})
  korvel_include_root(korvel_${name} ${name})
  target_link_libraries(korvel_${name} PUBLIC ${LAYER_DEPENDS})
  korvel_warnings(korvel_${name})
endfunction()

# Installs the shared layers where the installed programs look for them; static ones are inside
# the programs already.
function(korvel_install_layers)
  if(KORVEL_SHARED_LIBRARIES)
    # A layer finds the layers below it in its own folder.
    set_target_properties(${ARGN} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${ARGN} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/korvel)
  endif()
endfunction()
