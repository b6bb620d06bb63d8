// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config/PasswordProblem.h"

namespace korvel {

// Builds the French explanation shown when a stored password cannot be decrypted: first the cause,
// then after a line break what the user can do. The shared fragments are put together first, and
// the switch then picks one text per failure. The result starts in lower case because it continues
// a sentence of the caller, such as "... ne peut pas être déchiffré : ". `save_again` completes
// "le mot de passe", so "du proxy" gives "enregistrez à nouveau le mot de passe du proxy.", and it
// must come without a final full stop.
std::string PasswordProblem(UnprotectFailure failure, const std::string& key_path,
                            const std::string& save_again) {
  const std::string key = "le fichier de clé " + key_path;
  const std::string refused = key + " est refusé : ";
  // What to do, within a sentence and as a sentence of its own.
  const std::string save = "enregistrez à nouveau le mot de passe " + save_again + ".";
  // Same advice with a capital, for use after a full stop. Overwriting one char works because the
  // text starts with a plain ASCII 'e'; an accented first letter would take several bytes in
  // UTF-8.
  std::string save_sentence = save;
  save_sentence.front() = 'E';
  const std::string replace_key = "Supprimez ce fichier, puis " + save;
  switch (failure) {
    case UnprotectFailure::kKeyMissing:
      return key + " n'existe pas (a-t-il été effacé, ou conf.ini vient-il d'un autre compte ou " +
             "d'une autre machine ?).\n" + save_sentence;
    case UnprotectFailure::kKeyUnreadable:
      return key + " ne peut pas être lu.\nVérifiez qu'il vous appartient et que vous pouvez le " +
             "lire, ou supprimez-le puis " + save;
    case UnprotectFailure::kKeySymbolicLink:
      return refused + "c'est un lien symbolique.\n" + replace_key;
    case UnprotectFailure::kKeyNotRegularFile:
      return refused + "ce n'est pas un fichier ordinaire.\n" + replace_key;
    case UnprotectFailure::kKeyForeignOwner:
      return refused + "il appartient à un autre utilisateur.\n" + replace_key;
    // Unlike the other refusals this one does not suggest deleting the file: correcting its rights
    // keeps the key, and with it the password already stored.
    case UnprotectFailure::kKeyWrongMode:
      return refused + "ses droits ne sont pas lecture et écriture pour vous seul (0600).\n" +
             "Rendez-le privé avec : chmod 600 " + key_path;
    case UnprotectFailure::kKeyWrongSize:
      return refused + "il ne contient pas une clé de 32 octets (il est abîmé).\n" + replace_key;
    case UnprotectFailure::kKeyringLocked:
      // The std::string is needed: two string literals cannot be joined with +.
      return std::string("sa clé est dans le trousseau de clés de la session, qui est ") +
             "verrouillé.\nDéverrouillez le trousseau (en ouvrant la session de bureau), ou " +
             save;
    // A timeout may pass, so the advice is to try again rather than to save the password anew.
    case UnprotectFailure::kKeyringNoAnswer:
      return std::string("le trousseau de clés de la session (Secret Service), qui peut ") +
             "détenir sa clé, n'a pas répondu à temps.\nRéessayez dans un instant.";
    case UnprotectFailure::kKeyringUnavailable:
      return "sa clé n'est pas dans " + key + ", et le trousseau de clés de la session " +
             "(Secret Service), qui peut la détenir, n'est pas disponible.\nOuvrez la session " +
             "de bureau dont le trousseau détient la clé, ou " + save;
    // Leaves the switch for the text below, which also serves a value outside the enumeration.
    // There is no `default`, so compilers that check switches can point out a newly added failure.
    case UnprotectFailure::kWrongKeyOrDamaged:
    case UnprotectFailure::kNone:
      break;
  }
  return "il a été chiffré avec une autre clé (par un autre compte ou sur une autre machine), " +
         std::string("ou la valeur enregistrée est abîmée.\n") + save_sentence;
}

}  // namespace korvel
