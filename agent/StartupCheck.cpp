// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StartupCheck.h"

#include "config/PasswordProblem.h"
#include "files/WireFileSystem.h"

namespace korvel {
namespace {

// Turns the outcome of loading conf.ini into one message for the user, or into nothing when the
// agent can go on to connect. UnusableSettings looks first at whether the file could be read, then
// at its values in a fixed order, and reports the first problem alone. LoginRefusedAdvice serves
// the case that no local check can find, credentials that the gateway itself turns down.
constexpr char kConfigureAdvice[] =
    "Pour enregistrer votre identifiant, votre mot de passe et le nom de ce périphérique, "
    "lancez : korvel-deviced --configure";

}  // namespace

std::optional<std::string> UnusableSettings(const SettingsLoad& load, const std::string& conf_path,
                                            const std::string& key_path) {
  switch (load.file) {
    case SettingsLoad::File::kMissing:
      return "Aucune configuration : " + conf_path + " n'existe pas.\n" + kConfigureAdvice;
    case SettingsLoad::File::kUnreadable:
      return "Impossible de lire la configuration " + conf_path + " : " +
             files::ErrorMessage(load.file_error.value()) +
             ".\nVérifiez que ce fichier vous appartient et que vous pouvez le lire.";
    case SettingsLoad::File::kRead:
      break;
  }
  const Settings& options = load.options;
  if (options.login.empty())
    return "La configuration " + conf_path + " ne contient pas d'identifiant.\n" + kConfigureAdvice;
  // Tested before the empty password, so that one which is stored but cannot be decrypted is
  // reported with its cause and not as missing.
  if (load.password_failure != UnprotectFailure::kNone)
    return "Le mot de passe enregistré dans " + conf_path + " ne peut pas être déchiffré : " +
           PasswordProblem(load.password_failure, key_path, "avec korvel-deviced --configure");
  if (options.password.empty())
    return "La configuration " + conf_path + " ne contient pas de mot de passe.\n" +
           kConfigureAdvice;
  if (options.device_guid.empty())
    return "La configuration " + conf_path +
           " ne contient pas d'identifiant de périphérique (il est créé à chaque "
           "enregistrement).\n" +
           kConfigureAdvice;
  return std::nullopt;
}

std::string LoginRefusedAdvice() {
  return std::string("La passerelle a refusé l'identifiant ou le mot de passe enregistrés.\n") +
         "Corrigez-les avec : korvel-deviced --configure";
}

}  // namespace korvel
