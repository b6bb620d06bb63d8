// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// korvel-deviced as a separate process, in a temporary home, against the development gateway.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "AgentHome.h"
#include "config/Settings.h"
#include "platform/AgentLock.h"
#include "platform/DataDirectory.h"
#include "platform/DataProtection.h"
#include "support/TestGateway.h"
#include "support/TrashCan.h"

namespace korvel {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs korvel-deviced as a real process and judges it from outside: exit code, output, files left
// behind and what the gateway saw. The agent tests save settings, start the process, wait for a
// login, act through the device and stop it with SIGTERM; the --configure tests feed answers on
// standard input and load the result in the test process. Both processes share the fixture's
// environment, hence the same folders and key. A new run truncates the output files, so Output()
// and Errors() must be checked before the next one.
constexpr char kLogin[] = "ann@example.com";
// Searched for in the log, the settings file and the prompts, none of which may hold it in clear.
constexpr char kPassword[] = "s3cret-mot-de-passe";

// Resumes one character after a match, so overlapping matches count: "aa" is found twice in "aaa".
std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST_F(AgentHome, ServesTheGatewayReconnectsAndStopsCleanly) {
  const test::TestPKI& pki = test::TestPKI::Get();  // the agent inherits SSL_CERT_FILE
  gateway::DevGateway::Options options;
  options.certificate_file = pki.server_cert;
  options.key_file = pki.server_key;
  gateway::DevGateway gateway(options);
  gateway.SetAccount(kLogin, kPassword);
  std::mutex gateway_log_mutex;
  std::string gateway_log;
  // The gateway may log while the test thread reads the text, so both sides take the mutex.
  gateway.SetLog([&](const std::string& line) {
    std::lock_guard lock(gateway_log_mutex);
    gateway_log += line + "\n";
  });

  ForceDirectories(DataDirectory());
  Settings settings;
  settings.login = kLogin;
  settings.password = kPassword;
  settings.device_name = "serveur-nas";
  // Must come before Start: an agent that finds no configuration ends at once.
  SaveSettings(DataDirectory(), settings);
  std::ofstream(root_ / "home" / "Documents" / "note.txt") << "bonjour";

  const std::string address = "localhost:" + std::to_string(gateway.Port());
  Start({"--gateway", address});
  auto device = gateway.WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  // The device name saved above reaches the gateway in the login text.
  EXPECT_NE(gateway.LoginTexts().at(0).find("\"name\":\"serveur-nas\""), std::string::npos);

  const std::string listing =
      device->CallAndWait("filesystem.dir.read", R"({"library":"documents","file":""})");
  EXPECT_NE(listing.find(R"({"name":"note.txt",)"), std::string::npos) << listing;
  EXPECT_NE(listing.find(R"("total":1)"), std::string::npos) << listing;
  const std::string content =
      device->CallAndWait("filesystem.file.read", R"({"library":"documents","file":"note.txt"})");
  EXPECT_NE(content.find(R"("success":true,"message":"","results":"Ym9uam91cg=="})"),
            std::string::npos)
      << content;

  device->Drop();
  // The count includes the first login, so 2 means one reconnection. The agent waits 4 seconds
  // before it tries, well within the 30 allowed.
  ASSERT_TRUE(gateway.WaitForLogins(2, 30s)) << Errors();

  // The first device object stands for the dropped link; the new link has its own.
  auto reconnected = gateway.WaitForDevice(5s);
  ASSERT_NE(reconnected, nullptr);
  ::kill(pid_, SIGTERM);
  // Wait also clears pid_, so TearDown does not signal a process that has already been reaped.
  EXPECT_EQ(Wait(), 0);
  // The agent ends the connection in order before it exits.
  EXPECT_TRUE(reconnected->WaitForClosed(5s));
  {
    std::lock_guard lock(gateway_log_mutex);
    EXPECT_NE(gateway_log.find("closed by the device, code 1000"), std::string::npos)
        << gateway_log;
  }
  const std::string log = Errors();
  // The first line says which gateway, and that it is not the deployment's; the tests' build
  // keeps the development service's values, which it says too.
  EXPECT_EQ(log.rfind("Démarrage de korvel-deviced ", 0), 0u) << log;
  // Comparing with the first line end proves the text is on the first line. A missing text fails
  // too, since npos is greater than any position.
  EXPECT_LT(log.find(" (version de développement), "), log.find('\n')) << log;
  EXPECT_LT(log.find("passerelle de développement " + address + " (--gateway, au lieu de "),
            log.find('\n'))
      << log;
  for (const char* expected : {"Périphérique connecté", "Périphérique déconnecté",
                               "Tentative de reconnexion dans 4 secondes...", "Arrêt demandé."}) {
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;
  }
  // One wait, one countdown line.
  EXPECT_EQ(CountOf(log, "Tentative de reconnexion"), 1u) << log;
  // The password must not show up in the log, even after two logins.
  EXPECT_EQ(log.find(kPassword), std::string::npos) << log;
  EXPECT_EQ(log.find("<6>"), std::string::npos) << log;  // not the journal: no priorities
}

TEST_F(AgentHome, RemoteDeletionsFollowTheSavedSetting) {
  test::TestGateway gateway;
  const fs::path note = root_ / "home" / "Documents" / "note.txt";
  // Watches the data folder of this test's home, so the user's real trash is not touched.
  const test::TrashCan trash(root_ / "data");
  // Carried over both passes because they share one gateway: the second pass waits for login 2.
  // Waiting for 1 again would succeed at once on the login of the first pass.
  std::size_t logins = 0;
  // The pass without the trash goes first and must find it empty; in the other order the entry
  // kept by one pass would be counted in the next.
  for (const bool keep : {false, true}) {
    ForceDirectories(DataDirectory());
    Settings settings;
    settings.login = test::TestGateway::kLogin;
    settings.password = test::TestGateway::kPassword;
    settings.keep_deleted_in_trash = keep;
    SaveSettings(DataDirectory(), settings);
    // Written anew in each pass, as the deletion removes it.
    std::ofstream(note) << "bonjour";

    Start({GatewayOption(gateway)});
    ASSERT_TRUE(gateway->WaitForLogins(++logins, 30s)) << Errors();
    auto device = gateway->WaitForDevice();
    ASSERT_NE(device, nullptr) << Errors();
    const std::string answer = device->CallAndWait("filesystem.file.delete",
                                                   R"({"library":"documents","file":"note.txt"})");
    EXPECT_NE(answer.find(R"("success":true)"), std::string::npos) << answer;
    EXPECT_FALSE(fs::exists(note)) << keep;
    const std::vector<test::TrashedEntry> trashed = trash.Entries();
    // Must stop the test on a mismatch, because the first entry is read next.
    ASSERT_EQ(trashed.size(), keep ? 1u : 0u) << keep;
    if (keep) {
      EXPECT_EQ(trashed[0].original_path, note.string());
    }
    ::kill(pid_, SIGTERM);
    EXPECT_EQ(Wait(), 0);
    // The deletion is logged with its full path whether or not the file went to the trash.
    EXPECT_NE(Errors().find("Supprimé à distance : note.txt : " + note.string()), std::string::npos)
        << Errors();
  }
}

TEST_F(AgentHome, UnusableSettingsOrARefusedLoginEndTheAgentSayingWhatToDo) {
  test::TestGateway gateway;
  // Computed in the test process, yet it is the agent's key file too, as both take their folders
  // from the same environment.
  const std::string key = DataProtectionKeyPath();
  struct Case {
    const char* name;
    // Builds the faulty state from empty config and data folders.
    std::function<void()> prepare;
    // Texts that must each be found in the log, in no set order.
    std::vector<std::string> expected;
  };
  // Saves a good account, then damages its key. `spoil` is captured by copy because the returned
  // function runs long after this parameter is gone.
  const auto withKey = [&](const std::function<void()>& spoil) {
    return [&, spoil] {
      SaveAccount();
      spoil();
    };
  };
  // Replaces the text from `from` to the end of its line and keeps the line break. With "login="
  // for both arguments, the line loses its value but the key stays.
  const auto withLine = [&](const std::string& from, const std::string& to) {
    return [&, from, to] {
      SaveAccount();
      std::string conf = ReadAll(SettingsFilePath(DataDirectory()));
      const std::size_t at = conf.find(from);
      // Returns from this lambda alone, not from the test; it is allowed here because the lambda
      // returns nothing.
      ASSERT_NE(at, std::string::npos);
      conf.replace(at, conf.find('\n', at) - at, to);
      std::ofstream(SettingsFilePath(DataDirectory()), std::ios::trunc) << conf;
    };
  };
  const Case cases[] = {
      {"no conf.ini", [] {}, {"Aucune configuration : ", "conf.ini n'existe pas", "--configure"}},
      {"conf.ini unreadable",
       [] { fs::create_directories(SettingsFilePath(DataDirectory())); },
       {"Impossible de lire la configuration ", "Le chemin désigne un répertoire"}},
      {"no login", withLine("login=", "login="), {"ne contient pas d'identifiant.", "--configure"}},
      {"no password",
       withLine("password=", "password="),
       {"ne contient pas de mot de passe", "--configure"}},
      {"no device identifier",
       withLine("guid=", "guid="),
       {"ne contient pas d'identifiant de périphérique", "--configure"}},
      {"key file gone",
       withKey([&] { fs::remove(key); }),
       {"ne peut pas être déchiffré : le fichier de clé " + key + " n'existe pas", "--configure"}},
      {"key file open to others",
       withKey([&] { fs::permissions(key, fs::perms(0644)); }),
       {"le fichier de clé " + key + " est refusé : ses droits", "chmod 600 " + key}},
      {"key file a link",
       withKey([&] {
         // The link leads to the intact key, so the refusal can come only from its being a link.
         fs::rename(key, key + ".real");
         fs::create_symlink(key + ".real", key);
       }),
       {"est refusé : c'est un lien symbolique", "Supprimez ce fichier", "--configure"}},
      {"key file of the wrong size",
       withKey([&] { fs::resize_file(key, 16); }),
       {"est refusé : il ne contient pas une clé de 32 octets", "--configure"}},
      {"another key",
       withKey([&] {
         // The saved password stays encrypted with the removed key while a new valid one takes its
         // place, so the key file is sound but does not fit.
         fs::remove(key);
         ProtectData("makes a new key");
       }),
       {"chiffré avec une autre clé", "--configure"}},
      {"login refused",
       [] { SaveAccount("not the password"); },
       {"Erreur : Identifiants incorrects",
        "La passerelle a refusé l'identifiant ou le mot de passe enregistrés.",
        "Corrigez-les avec : korvel-deviced --configure"}},
  };
  for (const Case& c : cases) {
    // Both folders go, settings and key alike, so that no case inherits the damage of the one
    // before.
    fs::remove_all(root_ / "config");
    fs::remove_all(root_ / "data");
    c.prepare();
    // The same exit code for unusable settings and for a refused login: both need the user to act.
    EXPECT_EQ(Run({GatewayOption(gateway)}), 78) << c.name << "\n" << Errors();
    const std::string log = Errors();
    for (const std::string& expected : c.expected)
      EXPECT_NE(log.find(expected), std::string::npos) << c.name << ": " << expected << "\n" << log;
    // Trying again would not cure any of these, so the agent must end without announcing a new
    // attempt.
    EXPECT_EQ(log.find("Tentative de reconnexion"), std::string::npos) << c.name << "\n" << log;
  }
}

TEST_F(AgentHome, DoesNotRunBesideTheDesktopProgram) {
  test::TestGateway gateway;
  SaveAccount();
  {
    // The test process holds the lock under the desktop program's name. The enclosing block
    // matters: its end releases the lock, which lets the second start succeed.
    const AgentLock desktop("korvel-device");
    EXPECT_EQ(Run({GatewayOption(gateway)}), 1) << Errors();
    EXPECT_NE(Errors().find("(korvel-device)"), std::string::npos) << Errors();
    // The agent must give up before it reaches the gateway, not after a connection.
    EXPECT_EQ(gateway->Connections(), 0u);
  }
  // Once the desktop program has gone, the agent runs.
  Start({GatewayOption(gateway)});
  EXPECT_TRUE(gateway->WaitForLogins(1)) << Errors();
}

TEST_F(AgentHome, UnderTheJournalEachLineCarriesItsPriority) {
  test::TestGateway gateway;
  SaveAccount();
  // systemd names the journal stream it gives as standard error by device and inode.
  std::ofstream(root_ / "stderr").close();
  struct stat info {};
  // The file is created beforehand to learn its device and inode. Spawn opens it with O_TRUNC,
  // which empties it but keeps the inode, so the value put in JOURNAL_STREAM still names it when
  // the agent starts.
  ASSERT_EQ(::stat((root_ / "stderr").c_str(), &info), 0);
  ::setenv("JOURNAL_STREAM",
           (std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino)).c_str(), 1);

  Start({GatewayOption(gateway)});
  auto device = gateway->WaitForDevice(30s);
  ASSERT_NE(device, nullptr) << Errors();
  // The agent's own account of each step, not only the gateway's: a slow machine (qemu) may
  // still be on its way to a line when the gateway has seen the step.
  ASSERT_TRUE(WaitForErrors("<6>Connecté\n")) << Errors();
  // Cutting the link brings out the warning and the reconnection lines checked below.
  device->Drop();
  ASSERT_TRUE(WaitForErrors("<6>Tentative de reconnexion")) << Errors();
  ASSERT_TRUE(gateway->WaitForLogins(2, 30s)) << Errors();
  ::kill(pid_, SIGTERM);
  EXPECT_EQ(Wait(), 0);

  const std::string log = Errors();
  std::istringstream lines(log);
  // Checks the form of the whole log: "<", one of the digits 3, 4, 6 or 7, ">", then at least one
  // character of text. A single line without its prefix fails.
  for (std::string line; std::getline(lines, line);)
    EXPECT_TRUE(line.size() > 3 && line[0] == '<' &&
                std::string("3467").find(line[1]) != std::string::npos && line[2] == '>')
        << line;
  for (const char* expected :
       {"<6>Démarrage de korvel-deviced", "<6>Connexion en cours...", "<6>Connecté\n",
        "<7>Connexion sécurisée TLS: ", "<4>Périphérique déconnecté : ",
        "<6>Tentative de reconnexion dans 4 secondes...", "<6>Arrêt demandé."})
    EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n" << log;

  // Each line of a message of several lines; a standard error that is not the named stream gets
  // no priorities.
  fs::remove_all(root_ / "config");
  // The settings are gone, which gives an error of several lines. The error file is still the same
  // inode, so JOURNAL_STREAM needs no change for this run.
  EXPECT_EQ(Run({GatewayOption(gateway)}), 78);
  EXPECT_NE(Errors().find("<3>Aucune configuration"), std::string::npos) << Errors();
  EXPECT_NE(Errors().find("\n<3>Pour enregistrer"), std::string::npos) << Errors();
  ::setenv("JOURNAL_STREAM", "1:1", 1);
  // The variable is set but names another stream, so its mere presence must not bring the
  // prefixes.
  EXPECT_EQ(Run({GatewayOption(gateway)}), 78);
  EXPECT_EQ(Errors().find('<'), std::string::npos) << Errors();
}

TEST_F(AgentHome, ConfigureSavesTheAccountWithTheProtectedPassword) {
  // The answers in order: login, password, device name, then an empty one for the trash question.
  ASSERT_EQ(Run({"--configure"}, std::string(kLogin) + "\n" + kPassword + "\nmon serveur\n\n"), 0)
      << Errors();
  const Settings saved = LoadSettings(DataDirectory());
  EXPECT_EQ(saved.login, kLogin);
  // The password comes back in clear from LoadSettings, while the file checked below must not
  // contain it.
  EXPECT_EQ(saved.password, kPassword);
  EXPECT_EQ(saved.device_name, "mon serveur");
  EXPECT_EQ(saved.device_guid.size(), 32u);
  const std::string file = ReadAll(SettingsFilePath(DataDirectory()));
  EXPECT_EQ(file.find(kPassword), std::string::npos) << file;
  EXPECT_EQ(Output().find(kPassword), std::string::npos);
}

TEST_F(AgentHome, ConfigureShowsTheCurrentValuesAndKeepsThemOnAnEmptyAnswer) {
  ASSERT_EQ(Run({"--configure"}, std::string(kLogin) + "\n" + kPassword + "\nmon serveur\n\n"), 0)
      << Errors();
  const Settings first = LoadSettings(DataDirectory());

  // Four empty answers, one per question: nothing typed, everything kept.
  ASSERT_EQ(Run({"--configure"}, "\n\n\n\n"), 0) << Errors();
  EXPECT_NE(Output().find(std::string("Identifiant [") + kLogin + "] : "), std::string::npos)
      << Output();
  EXPECT_NE(Output().find("Nom du périphérique [mon serveur] : "), std::string::npos) << Output();
  // The login and the name are shown as current values, the password is not.
  EXPECT_EQ(Output().find(kPassword), std::string::npos) << Output();
  Settings kept = LoadSettings(DataDirectory());
  EXPECT_EQ(kept.login, kLogin);
  EXPECT_EQ(kept.password, kPassword);
  EXPECT_EQ(kept.device_name, "mon serveur");
  EXPECT_NE(kept.device_guid, first.device_guid);  // every save makes a new one

  // Only the password answer is empty, so it is kept while the login and the name around it
  // change.
  ASSERT_EQ(Run({"--configure"}, "bob@example.com\n\nnas\n\n"), 0) << Errors();
  kept = LoadSettings(DataDirectory());
  EXPECT_EQ(kept.login, "bob@example.com");
  EXPECT_EQ(kept.password, kPassword);
  EXPECT_EQ(kept.device_name, "nas");
}

TEST_F(AgentHome, ConfigureAsksWhetherRemoteDeletionsGoToTheTrash) {
  ASSERT_EQ(Run({"--configure"}, std::string(kLogin) + "\n" + kPassword + "\nnas\n\n"), 0)
      << Errors();
  ASSERT_TRUE(LoadSettings(DataDirectory()).keep_deleted_in_trash);  // on unless said otherwise
  const std::string question = "Conserver les éléments supprimés à distance dans la corbeille ?";
  // Each run keeps the other answers and starts from what the run before saved.
  const struct {
    const char* answers;  // to the deletion question
    const char* shown;    // the current value, in brackets
    // How often the question is put: "peut-être" and "1" are turned down and "no" is taken, which
    // makes 3.
    std::size_t asked;
    bool saved;
  } cases[] = {
      {"\n", "[o]", 1, true},  // an empty answer keeps the value
      {"n\n", "[o]", 1, false},
      {"\n", "[n]", 1, false},
      {"OUI\n", "[n]", 1, true},
      {"non\n", "[o]", 1, false},
      {" Yes \r\n", "[n]", 1, true},
      {"peut-être\n1\nno\n", "[o]", 3, false},  // asked again until it means yes or no
  };
  for (const auto& c : cases) {
    // The three empty lines pass the login, password and name questions, so the row's answers
    // reach the fourth.
    ASSERT_EQ(Run({"--configure"}, std::string("\n\n\n") + c.answers), 0) << c.answers << Errors();
    EXPECT_EQ(CountOf(Output(), question + " (o/n) " + c.shown + " "), c.asked)
        << c.answers << Output();
    // The reminder follows a rejected answer, so it comes once less than the question: 2 times for
    // 3.
    EXPECT_EQ(CountOf(Output(), "Répondez par o (oui) ou n (non)."), c.asked - 1) << c.answers;
    const std::string file = ReadAll(SettingsFilePath(DataDirectory()));
    EXPECT_NE(file.find(std::string("[suppressions]\nKeepDeletedInTrash=") + (c.saved ? "1" : "0")),
              std::string::npos)
        << c.answers << "\n"
        << file;
    EXPECT_EQ(LoadSettings(DataDirectory()).keep_deleted_in_trash, c.saved) << c.answers;
  }

  // Input that ends at this question keeps the setting and saves the rest, as answers piped
  // for the three questions before it did; input that ends sooner saves nothing.
  for (const char* input : {"\n\nautre nom\n", "\n\nautre nom\noui mais\n"}) {
    EXPECT_EQ(Run({"--configure"}, input), 0) << input << Errors();
    EXPECT_EQ(LoadSettings(DataDirectory()).device_name, "autre nom") << input;
    EXPECT_FALSE(LoadSettings(DataDirectory()).keep_deleted_in_trash) << input;
  }
  const std::string before = ReadAll(SettingsFilePath(DataDirectory()));
  // Two answers end the input at the device name, so the run fails and the file must stay the same
  // byte for byte.
  EXPECT_EQ(Run({"--configure"}, "\n\n"), 1);
  EXPECT_NE(Errors().find("Configuration interrompue : rien n'a été enregistré."),
            std::string::npos)
      << Errors();
  EXPECT_EQ(ReadAll(SettingsFilePath(DataDirectory())), before);
}

TEST_F(AgentHome, SettingsAndTheirFoldersAreForTheUserAloneWhateverTheUmask) {
  // With no bits masked, a folder or file created with default modes would be open to everyone, so
  // the modes found below are the agent's own doing.
  const mode_t before = ::umask(0);  // the agent inherits it
  // Kept in a variable so the umask is restored before an assertion can leave the test.
  const int status = Run({"--configure"}, std::string(kLogin) + "\n" + kPassword + "\nnas\n\n");
  ::umask(before);
  ASSERT_EQ(status, 0) << Errors();
  const auto mode = [](const fs::path& path) {
    return static_cast<unsigned>(fs::status(path).permissions());
  };
  // The parent folders are listed too: protecting the innermost one alone would not pass.
  for (const char* folder : {"config", "config/Ostrana", "config/Ostrana/Korvel_Device", "data",
                             "data/Ostrana", "data/Ostrana/Korvel_Device"})
    EXPECT_EQ(mode(root_ / folder), 0700u) << folder;
  EXPECT_EQ(mode(SettingsFilePath(DataDirectory())), 0600u);
  EXPECT_EQ(mode(DataProtectionKeyPath()), 0600u);

  // A file opened up to others is the user's alone again after a save.
  fs::permissions(SettingsFilePath(DataDirectory()), fs::perms(0644));
  ASSERT_EQ(Run({"--configure"}, "\n\n\n\n"), 0) << Errors();
  // Saving must also tighten a file that already exists, not just set the mode of a new one.
  EXPECT_EQ(mode(SettingsFilePath(DataDirectory())), 0600u);
}

TEST_F(AgentHome, CommandLine) {
  for (const char* version : {"--version", "-v"}) {
    EXPECT_EQ(Run({version}), 0) << version;
    EXPECT_EQ(Output().rfind("korvel-deviced ", 0), 0u) << version << Output();
  }
  // The help names every action, where the settings and the logs are, and the exit codes.
  for (const char* help : {"--help", "-h"}) {
    EXPECT_EQ(Run({help}), 0) << help;
    for (const char* expected :
         {"--configure", "--status", "$XDG_CONFIG_HOME/Ostrana/Korvel_Device/conf.ini",
          "$XDG_DATA_HOME/Ostrana/Korvel_Device/protection.key",
          "journalctl --user -u korvel-deviced", "\n  3   ", "\n  78  "})
      EXPECT_NE(Output().find(expected), std::string::npos) << help << ": " << expected;
  }
  // Exit code 2 marks a command line that cannot be used: actions that exclude each other, an
  // unknown option, or one without its value.
  EXPECT_EQ(Run({"--status", "--gateway", "localhost:1"}), 2);
  EXPECT_EQ(Run({"-h", "--status"}), 2);
  EXPECT_EQ(Run({"--verbose"}), 2);
  // Reads the error output of the run just above, so no other run may come between them.
  EXPECT_NE(Errors().find("Option inconnue : --verbose"), std::string::npos);
  EXPECT_EQ(Run({"--help", "--version"}), 2);
  EXPECT_EQ(Run({"--configure", "--gateway", "localhost:1"}), 2);
  EXPECT_EQ(Run({"--gateway"}), 2);

  // A gateway that cannot be used ends the agent before it reads any setting.
  EXPECT_EQ(Run({"--gateway", "localhost"}), 2);
  // The message names where the address came from: the option here, the variable in the next case.
  EXPECT_NE(Errors().find("--gateway : adresse de passerelle invalide « localhost » : le port "
                          "manque"),
            std::string::npos)
      << Errors();
  ::setenv("KORVEL_GATEWAY", "[::1:80", 1);
  // The opening bracket of the IPv6 address is not closed. The variable stays set for the runs
  // that follow, until it is replaced or TearDown removes it.
  EXPECT_EQ(Run({}), 2);
  EXPECT_NE(Errors().find("KORVEL_GATEWAY : adresse de passerelle invalide « [::1:80 »"),
            std::string::npos)
      << Errors();
  // The environment names the gateway when the command line does not.
  ::setenv("KORVEL_GATEWAY", "127.0.0.1:9", 1);
  // The address is valid this time, so the agent gets as far as the settings and ends with 78, as
  // this home has none.
  EXPECT_EQ(Run({}), 78);
  EXPECT_NE(Errors().find("passerelle de développement 127.0.0.1:9 (KORVEL_GATEWAY, au lieu de"),
            std::string::npos)
      << Errors();
}

}  // namespace
}  // namespace korvel
