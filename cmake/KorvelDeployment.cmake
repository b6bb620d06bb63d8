# SPDX-FileCopyrightText: 2026 The Korvel Device developers
#
# SPDX-License-Identifier: GPL-3.0-or-later

# The values a deployment fixes, as cache variables that a production build overrides, written
# into one generated header: "deployment/Deployment.h" through the target korvel_deployment.

set(KORVEL_GATEWAY_HOST "localhost" CACHE STRING "Host name of the device gateway")
set(KORVEL_GATEWAY_PORT "22020" CACHE STRING "TCP port of the device gateway")
set(KORVEL_ORIGIN "korvel_device" CACHE STRING "Origin header of the WebSocket handshake")
set(KORVEL_RECONNECT_DELAY_MS "5000" CACHE STRING
  "Delay before reconnecting after a lost connection, in milliseconds")
set(KORVEL_SERVICE_DOMAIN "korvel.localhost" CACHE STRING "Domain of the account web pages")
# The password scrambler of the automatic sign-in; the account web service decodes with the
# same three values.
set(KORVEL_SCRAMBLER_START_KEY "24931" CACHE STRING "Start key of the password scrambler (0-65535)")
set(KORVEL_SCRAMBLER_MULTIPLIER "40503" CACHE STRING "Multiplier of the password scrambler (0-65535)")
set(KORVEL_SCRAMBLER_ADDEND "13849" CACHE STRING "Addend of the password scrambler (0-65535)")

function(korvel_check_text name)
  if("${${name}}" STREQUAL "" OR "${${name}}" MATCHES "[\"\\\\ \t\r\n]")
    message(FATAL_ERROR "${name} must be a non-empty text without spaces, quotes or backslashes")
  endif()
endfunction()

function(korvel_check_number name minimum maximum)
  if(NOT "${${name}}" MATCHES "^[0-9]+$" OR "${${name}}" LESS ${minimum}
     OR "${${name}}" GREATER ${maximum})
    message(FATAL_ERROR "${name} must be a whole number from ${minimum} to ${maximum}")
  endif()
endfunction()

foreach(name KORVEL_GATEWAY_HOST KORVEL_ORIGIN KORVEL_SERVICE_DOMAIN)
  korvel_check_text(${name})
endforeach()
korvel_check_number(KORVEL_GATEWAY_PORT 1 65535)
korvel_check_number(KORVEL_RECONNECT_DELAY_MS 0 2147483647)
foreach(name KORVEL_SCRAMBLER_START_KEY KORVEL_SCRAMBLER_MULTIPLIER KORVEL_SCRAMBLER_ADDEND)
  korvel_check_number(${name} 0 65535)
endforeach()

# A build that keeps the development service's values (a gateway on this computer, the account
# pages under *.localhost) says so on the programs' first log line.
if(KORVEL_GATEWAY_HOST MATCHES "^(localhost|127\\.0\\.0\\.1|::1|\\[::1\\])$"
   OR KORVEL_SERVICE_DOMAIN MATCHES "(^|\\.)localhost(:[0-9]+)?$")
  set(KORVEL_DEVELOPMENT_BUILD true)
else()
  set(KORVEL_DEVELOPMENT_BUILD false)
endif()

set(KORVEL_DEPLOYMENT_INCLUDE_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/Deployment.h.in
               ${KORVEL_DEPLOYMENT_INCLUDE_DIR}/deployment/Deployment.h @ONLY)
add_library(korvel_deployment INTERFACE)
target_include_directories(korvel_deployment INTERFACE ${KORVEL_DEPLOYMENT_INCLUDE_DIR})
