// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "base/Errors.h"

namespace korvel {

// Turns a caught exception into answer text: the runtime type supplies the kind name, with
// "Exception" for types outside this hierarchy, and both text forms wrap it around what().
const char* ErrorKindName(const std::exception& e) {
  if (const auto* own = dynamic_cast<const Exception*>(&e)) return own->ClassName();
  return "Exception";
}

std::string BracketedErrorText(const std::exception& e) {
  return std::string("Exception [") + ErrorKindName(e) + "] : " + e.what();
}

std::string ParenthesizedErrorText(const std::exception& e) {
  return std::string("Exception (") + ErrorKindName(e) + ") : " + e.what();
}

}  // namespace korvel
