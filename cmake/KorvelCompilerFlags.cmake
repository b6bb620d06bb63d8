# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# Compiler and linker flags of every Korvel target. Included before any target is made, so that
# the hardening reaches the programs, the tools, the tests and the benchmarks alike.

include(CheckPIESupported)

option(KORVEL_WERROR "Treat compiler warnings as errors (on in the presets and in CI)" OFF)
option(KORVEL_HARDENING
  "Stack protection, _FORTIFY_SOURCE, position-independent executables and full RELRO" ON)

if(KORVEL_HARDENING)
  check_pie_supported(OUTPUT_VARIABLE korvel_pie_output LANGUAGES CXX)
  if(CMAKE_CXX_LINK_PIE_SUPPORTED)
    set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  else()
    message(WARNING "The linker cannot make position-independent executables:\n${korvel_pie_output}")
  endif()
  add_compile_options(-fstack-protector-strong)
  # Full RELRO: the relocated data, the GOT included, becomes read-only once every symbol is
  # bound at start.
  add_link_options(LINKER:-z,relro LINKER:-z,now)
  # _FORTIFY_SOURCE checks only where the compiler optimises (glibc warns without -O), and the
  # sanitizers' own checks replace it. A level that the flags (dpkg-buildflags passes one) or the
  # compiler's defaults already set is kept: redefining it would warn, and could lower it.
  if(NOT KORVEL_SANITIZE)
    include(CheckCXXSourceCompiles)
    unset(KORVEL_FORTIFY_PRESET CACHE)
    set(CMAKE_REQUIRED_FLAGS -O2)
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_compiles("#ifndef _FORTIFY_SOURCE
                               #error unset
                               #endif
                               int main() {}" KORVEL_FORTIFY_PRESET)
    unset(CMAKE_REQUIRED_FLAGS)
    unset(CMAKE_REQUIRED_QUIET)
    if(NOT KORVEL_FORTIFY_PRESET)
      add_compile_options("$<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-D_FORTIFY_SOURCE=2>")
    endif()
  endif()
endif()

# The warnings of our own code; third-party headers come in as system includes.
function(korvel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(KORVEL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
