# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# What `cmake --install` does for every installed program.

include(GNUInstallDirs)

# Off by default: a package build strips the programs itself into its debug-symbol packages,
# and crash reports need the symbols; `cmake --install --strip` strips in any case.
option(KORVEL_INSTALL_STRIP "Strip the programs that cmake --install installs" OFF)
if(KORVEL_INSTALL_STRIP)
  # install(TARGETS) strips when the install script finds this set, as `--strip` would set it.
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
