// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/CommandLine.h"

#include <string_view>

#include "deployment/Deployment.h"

namespace korvel::app {

// Two independent scans of the arguments, both from index 1, past the program's name: the first
// option recognised here decides the answer, so `--version --help` prints the version alone and
// gives 0, while --hidden is passed over and left to HiddenRequested.
std::optional<int> AnswerCommandLine(int argc, const char* const* argv, std::ostream& out) {
  for (int i = 1; i < argc; ++i) {
    // As a view the argument compares by its text; two char pointers would compare by address.
    const std::string_view arg = argv[i];
    if (arg == "--version" || arg == "-v") {
      out << "korvel-device " << deployment::kVersion << '\n';
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      out << "Usage : korvel-device [--hidden | --help | --version]\n"
             "Relie cet ordinateur à votre compte Korvel et affiche l'état de la connexion.\n"
             "Les réglages sont dans ~/.config/Ostrana/Korvel_Device/conf.ini.\n"
             "\n"
             "  --hidden       démarre dans la zone de notification, sans fenêtre, si\n"
             "                 la configuration l'y garde\n"
             "  -h, --help     affiche cette aide\n"
             "  -v, --version  affiche la version\n";
      return 0;
    }
  }
  return std::nullopt;
}

// Whole arguments are compared, so --hidden counts at any position but `--hidden=1` does not.
bool HiddenRequested(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--hidden") return true;
  }
  return false;
}

}  // namespace korvel::app
