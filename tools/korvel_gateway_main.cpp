// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-gateway: the development gateway (see gateway/GatewayProgram.h).

#include <iostream>

#include "gateway/GatewayProgram.h"

int main(int argc, char** argv) {
  return korvel::gateway::RunGatewayProgram(std::vector<std::string>(argv + 1, argv + argc),
                                            std::cin, std::cout, std::cerr);
}
