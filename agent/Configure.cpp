// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Configure.h"

#include <termios.h>
#include <unistd.h>

#include <optional>
#include <string_view>

#include "base/Ascii.h"
#include "base/Errors.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace korvel {
namespace {

// Turns the terminal's echo off for as long as it lives, when standard input is a terminal.
class EchoOff {
 public:
  EchoOff() : active_(isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved_) == 0) {
    if (!active_) return;
    termios quiet = saved_;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (active_) tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
  }
  bool Active() const { return active_; }

 private:
  termios saved_{};
  bool active_;
};

std::string Ask(std::istream& in, std::ostream& out, const std::string& prompt) {
  out << prompt << std::flush;
  std::string answer;
  std::getline(in, answer);
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  return answer;
}

// Asks for a value, showing the current one, which an empty answer keeps.
void AskKeeping(std::istream& in, std::ostream& out, const char* label, std::string& value) {
  std::string answer =
      Ask(in, out,
          value.empty() ? std::string(label) + " : " : std::string(label) + " [" + value + "] : ");
  if (!answer.empty()) value = std::move(answer);
}

// `text` without the spaces and tabs around it.
std::string_view Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

// What a lower-case yes-or-no answer says, in French or English; nothing when it is neither.
std::optional<bool> YesOrNo(const std::string& word) {
  if (word == "o" || word == "oui" || word == "y" || word == "yes") return true;
  if (word == "n" || word == "non" || word == "no") return false;
  return std::nullopt;
}

// Asks a yes-or-no question, showing the current value, which an empty answer and the end of
// the input keep; any other answer is asked again.
void AskYesNo(std::istream& in, std::ostream& out, const char* question, bool& value) {
  const std::string prompt = std::string(question) + " (o/n) [" + (value ? "o" : "n") + "] ";
  while (in) {
    const std::string answer = Ask(in, out, prompt);
    const std::string word = AsciiLower(Trimmed(answer));
    if (word.empty()) return;
    if (const std::optional<bool> said = YesOrNo(word)) {
      value = *said;
      return;
    }
    out << "Répondez par o (oui) ou n (non).\n";
  }
}

}  // namespace

int RunConfigure(const std::string& data_dir, std::istream& in, std::ostream& out,
                 std::ostream& err) {
  ForceDirectories(data_dir);
  Settings options = LoadSettings(data_dir);
  AskKeeping(in, out, "Identifiant", options.login);
  {
    // The password is never shown; an empty answer keeps the stored one, when there is one.
    EchoOff quiet;
    std::string answer =
        Ask(in, out,
            options.password.empty() ? "Mot de passe : " : "Mot de passe [inchangé si vide] : ");
    if (quiet.Active()) out << '\n';
    if (!answer.empty()) options.password = std::move(answer);
  }
  AskKeeping(in, out, "Nom du périphérique", options.device_name);
  if (!in) {
    err << "Configuration interrompue : rien n'a été enregistré." << std::endl;
    return 1;
  }
  // Input that ends here keeps the setting: answers written for the three questions above, as
  // scripts made before this one existed give them, still save.
  AskYesNo(in, out, "Conserver les éléments supprimés à distance dans la corbeille ?",
           options.keep_deleted_in_trash);
  try {
    SaveSettings(data_dir, options);
  } catch (const Exception& e) {
    err << e.Message() << std::endl;
    return 1;
  }
  out << "Configuration enregistrée dans " << SettingsFilePath(data_dir) << std::endl;
  return 0;
}

}  // namespace korvel
