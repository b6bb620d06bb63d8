// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "StartupCheck.h"

#include "files/WireFileSystem.h"

namespace korvel {
namespace {

constexpr char kConfigureAdvice[] =
    "Pour enregistrer votre identifiant, votre mot de passe et le nom de ce périphérique, "
    "lancez : korvel-deviced --configure";

// Why the stored password cannot be decrypted, and what to do.
std::string PasswordProblem(UnprotectFailure failure, const std::string& key_path) {
  const std::string key = "le fichier de clé " + key_path;
  const std::string refused = key + " est refusé : ";
  const std::string replace_key =
      "Supprimez ce fichier, puis enregistrez à nouveau le mot de passe avec "
      "korvel-deviced --configure.";
  switch (failure) {
    case UnprotectFailure::kKeyMissing:
      return key + " n'existe pas (a-t-il été effacé, ou conf.ini vient-il d'un autre compte ou " +
             "d'une autre machine ?).\nEnregistrez à nouveau le mot de passe avec " +
             "korvel-deviced --configure.";
    case UnprotectFailure::kKeyUnreadable:
      return key + " ne peut pas être lu.\nVérifiez qu'il vous appartient et que vous pouvez le " +
             "lire, ou supprimez-le puis enregistrez à nouveau le mot de passe avec " +
             "korvel-deviced --configure.";
    case UnprotectFailure::kKeySymbolicLink:
      return refused + "c'est un lien symbolique.\n" + replace_key;
    case UnprotectFailure::kKeyNotRegularFile:
      return refused + "ce n'est pas un fichier ordinaire.\n" + replace_key;
    case UnprotectFailure::kKeyForeignOwner:
      return refused + "il appartient à un autre utilisateur.\n" + replace_key;
    case UnprotectFailure::kKeyWrongMode:
      return refused + "ses droits ne sont pas lecture et écriture pour vous seul (0600).\n" +
             "Rendez-le privé avec : chmod 600 " + key_path;
    case UnprotectFailure::kKeyWrongSize:
      return refused + "il ne contient pas une clé de 32 octets (il est abîmé).\n" + replace_key;
    case UnprotectFailure::kKeyringLocked:
      return std::string("sa clé est dans le trousseau de clés de la session, qui est ") +
             "verrouillé.\nDéverrouillez le trousseau (en ouvrant la session de bureau), ou " +
             "enregistrez à nouveau le mot de passe avec korvel-deviced --configure.";
    case UnprotectFailure::kKeyringNoAnswer:
      return std::string("le trousseau de clés de la session (Secret Service), qui peut ") +
             "détenir sa clé, n'a pas répondu à temps.\nRéessayez dans un instant.";
    case UnprotectFailure::kKeyringUnavailable:
      return "sa clé n'est pas dans " + key + ", et le trousseau de clés de la session " +
             "(Secret Service), qui peut la détenir, n'est pas disponible.\nOuvrez la session " +
             "de bureau dont le trousseau détient la clé, ou enregistrez à nouveau le mot de " +
             "passe avec korvel-deviced --configure.";
    case UnprotectFailure::kWrongKeyOrDamaged:
    case UnprotectFailure::kNone:
      break;
  }
  return "il a été chiffré avec une autre clé (par un autre compte ou sur une autre machine), " +
         std::string("ou la valeur enregistrée est abîmée.\n") +
         "Enregistrez à nouveau le mot de passe avec korvel-deviced --configure.";
}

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
  if (load.password_failure != UnprotectFailure::kNone)
    return "Le mot de passe enregistré dans " + conf_path +
           " ne peut pas être déchiffré : " + PasswordProblem(load.password_failure, key_path);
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
