// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// What the window shares: the "Partage" block of the configuration tab, loaded from and saved
// to conf.ini's section [partage], and the pause of sharing from the status view and the
// notification area's menu.

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>

#include "WindowFixture.h"
#include "app/SharingPause.h"
#include "app/SwitchButton.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {

namespace fs = std::filesystem;
using Clock = files::SharingRules::Clock;
using files::Access;

// Works the main window through its widgets and holds three views of sharing against each other:
// what the window and the notification area's menu show, what the file service's rules hold, and
// what stands in conf.ini. Settings a test needs are on disk before MakeForm, which makes the form
// that loads them. The block test changes and saves choices, the pause tests check that a pause
// stays in memory and ends by a click or by itself, and the last test asks for a file through a
// gateway during a pause and after it. Where no gateway is wanted, the form gets the port of
// RefusedPort().
class SharingWindow : public WindowTest {
 protected:
  // The text "Partage suspendu jusqu'à HH:MM" for a pause that ends at `until`.
  static QString Until(Clock::time_point until) {
    // QDateTime counts in milliseconds from the Unix epoch, so finer ticks of the clock are cut
    // off; that is harmless in a text that stops at the minute. The pause without an end has its
    // own wording and does not come through here.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(until.time_since_epoch()).count();
    return QStringLiteral("Partage suspendu jusqu'à ") +
           QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("HH:mm"));
  }

  // An entry of the notification area's menu, by its object name.
  QAction* TrayEntry(const char* name) const {
    // actions() also lists entries that are not visible, so a test can fetch one and then ask
    // isVisible() of it.
    for (QAction* action : form_->Tray().Menu().actions())
      if (action->objectName() == QLatin1String(name)) return action;
    // Records the missing name before null goes back, because the callers use the pointer at once.
    ADD_FAILURE() << "no tray entry " << name;
    return nullptr;
  }

  // Asked of the current form_ at each call, so after a test has replaced the form it reaches the
  // new form's client and not the old one's.
  files::SharingRules& Rules() { return form_->Client().Sharing(); }
};

// Follows the section both ways: from a hand-written file to the widgets and the rules, then from
// edited widgets back to the file and the rules.
TEST_F(SharingWindow, ThePartageBlockShowsAndSavesTheSection) {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
  // before MakeForm. Pictures, Videos and Downloads are left out on purpose to show what an absent
  // key gives.
  std::ofstream(SettingsFilePath(DataDirectory()))
      << "[parametres]\nlogin=ann@example.com\n[partage]\nDocuments=ReadOnly\nMusic=Off\n"
         "WholeDisk=Off\nProtectSecrets=0\nProtectedFolders=/srv/a;/srv/b\n";
  MakeForm(Gateway(RefusedPort()));
  // ReadOnly and Off come from the file; the three boxes whose keys are absent show "Lecture et
  // écriture".
  const struct {
    const char* name;
    const char* shown;
  } boxes[] = {{"cb_ShareDocuments", "Lecture seule"},
               {"cb_SharePictures", "Lecture et écriture"},
               {"cb_ShareMusic", "Non partagé"},
               {"cb_ShareVideos", "Lecture et écriture"},
               {"cb_ShareDownloads", "Lecture et écriture"}};
  for (const auto& box : boxes)
    EXPECT_EQ(Find<QComboBox>(box.name)->currentText().toStdString(), box.shown) << box.name;
  EXPECT_FALSE(Find<app::SwitchButton>("sw_ShareWholeDisk")->isChecked());
  EXPECT_FALSE(Find<app::SwitchButton>("sw_ProtectSecrets")->isChecked());
  auto* folders = Find<QListWidget>("lst_ProtectedFolders");
  // The semicolon separates folders: "/srv/a;/srv/b" becomes two rows, in the order of the file.
  ASSERT_EQ(folders->count(), 2);
  EXPECT_EQ(folders->item(0)->text(), "/srv/a");
  EXPECT_EQ(Text("LabelSharing"), "Partage");
  EXPECT_EQ(Text("LabelShareWholeDisk"), "Tout le disque (lecture seule)");
  // The file service follows the file from the start.
  files::SharingChoices choices = Rules().Choices();
  EXPECT_EQ(choices.documents, Access::kReadOnly);
  EXPECT_EQ(choices.music, Access::kOff);
  EXPECT_EQ(choices.whole_disk, Access::kOff);
  EXPECT_FALSE(choices.protect_secrets);

  // Chosen anew and saved with the rest.
  auto* pictures = Find<QComboBox>("cb_SharePictures");
  // Picked by its shown text, so the test does not depend on the order of the entries in the box.
  pictures->setCurrentIndex(pictures->findText("Non partagé"));
  // Both switches were loaded off, so one click turns each on; the save must then give read-only
  // for the whole disk and true for the secrets.
  Find<app::SwitchButton>("sw_ShareWholeDisk")->click();
  Find<app::SwitchButton>("sw_ProtectSecrets")->click();
  auto* edit = Find<QLineEdit>("edt_ProtectedFolder");
  // A relative path is refused: the problem label comes up and the list keeps its two rows.
  edit->setText("relatif/dossier");
  Find<QPushButton>("btn_AddProtectedFolder")->click();
  // This test never calls ShowForm, so the label's own flag is accepted too: isHidden() does not
  // depend on whether the window around it is on screen.
  EXPECT_TRUE(Shown("LabelProtectedFolderProblem") ||
              !Find<QLabel>("LabelProtectedFolderProblem")->isHidden());
  EXPECT_EQ(folders->count(), 2);
  // Spaces around the path and the slash at its end are dropped: this entry is saved as
  // "/home/ann/Coffre". A valid path also takes the problem label away.
  edit->setText(" /home/ann/Coffre/ ");
  Find<QPushButton>("btn_AddProtectedFolder")->click();
  EXPECT_TRUE(Find<QLabel>("LabelProtectedFolderProblem")->isHidden());
  // Row 0 is "/srv/a". With the new folder added at the end, "/srv/b" and "/home/ann/Coffre"
  // remain, in that order.
  folders->setCurrentRow(0);
  Find<QPushButton>("btn_RemoveProtectedFolder")->click();
  Find<QPushButton>("btn_validConf")->click();

  const Settings saved = LoadSettings(DataDirectory());
  EXPECT_EQ(saved.sharing.documents, ShareMode::kReadOnly);
  EXPECT_EQ(saved.sharing.pictures, ShareMode::kOff);
  EXPECT_EQ(saved.sharing.whole_disk, ShareMode::kReadOnly);
  EXPECT_TRUE(saved.sharing.protect_secrets);
  EXPECT_EQ(saved.sharing.protected_folders,
            (std::vector<std::string>{"/srv/b", "/home/ann/Coffre"}));
  // Looks at the raw text besides the parsed settings; the line breaks on both sides make it match
  // a whole line and not part of another key.
  EXPECT_NE(ConfIni().find("\nPictures=Off\n"), std::string::npos) << ConfIni();
  // The earlier copy of the choices predates the edits, so the rules are asked again. The form is
  // still the same one: the save reaches the file service without a restart.
  choices = Rules().Choices();
  EXPECT_EQ(choices.pictures, Access::kOff);
  EXPECT_EQ(choices.whole_disk, Access::kReadOnly);
  EXPECT_EQ(choices.protected_folders, (std::vector<std::string>{"/srv/b", "/home/ann/Coffre"}));
}

// Each turn of the loop starts while sharing and has to end with sharing resumed, or the next turn
// would begin from a paused window.
TEST_F(SharingWindow, PausedFromTheStatusViewOrTheTrayUntilResumed) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  EXPECT_FALSE(Shown("lbl_sharingPaused"));
  EXPECT_TRUE(Shown("btn_pauseSharing"));
  EXPECT_FALSE(Shown("btn_resumeSharing"));
  EXPECT_EQ(Find<QPushButton>("btn_pauseSharing")->text(), "Suspendre le partage");
  EXPECT_TRUE(TrayEntry("TrayPauseSharing")->isVisible());
  EXPECT_EQ(TrayEntry("TrayPauseSharing")->text(), "Suspendre le partage");
  EXPECT_FALSE(TrayEntry("TrayResumeSharing")->isVisible());
  // Taken before the first pause: a pause adds a line break and its text to this tooltip, and
  // resuming must bring back exactly this one.
  const QString tooltip = form_->Tray().Icon().toolTip();

  // An empty duration marks the pause that lasts until someone resumes it.
  const struct {
    const char* action;
    std::optional<std::chrono::minutes> duration;
  } pauses[] = {{"act_pauseSharing15", std::chrono::minutes(15)},
                {"act_pauseSharing60", std::chrono::minutes(60)},
                {"act_pauseSharingUntilResumed", std::nullopt}};
  for (const auto& pause : pauses) {
    // Clock readings before and after the trigger enclose the moment the pause began. For 15
    // minutes, the end lies between `before` + 15 min - 1 ms and the later reading + 15 min; the
    // millisecond allows for an end cut down to whole milliseconds.
    const Clock::time_point before = Clock::now();
    Find<QAction>(pause.action)->trigger();
    const std::optional<Clock::time_point> until = Rules().PausedUntil();
    ASSERT_TRUE(until) << pause.action;
    QString expected = "Partage suspendu jusqu'à sa reprise";
    if (pause.duration) {
      // Kept to the millisecond.
      EXPECT_GE(*until, before + *pause.duration - std::chrono::milliseconds(1)) << pause.action;
      EXPECT_LE(*until, Clock::now() + *pause.duration) << pause.action;
      expected = Until(*until);
    } else {
      // A pause without an end is held as the latest time the clock can express, so the rules
      // still have a value to compare and PausedUntil() is not empty.
      EXPECT_EQ(*until, Clock::time_point::max());
    }
    EXPECT_EQ(Find<QLabel>("lbl_sharingPaused")->text(), expected) << pause.action;
    EXPECT_TRUE(Shown("lbl_sharingPaused"));
    EXPECT_TRUE(Shown("btn_resumeSharing"));
    EXPECT_FALSE(Shown("btn_pauseSharing"));
    EXPECT_EQ(form_->Tray().Icon().toolTip(), tooltip + "\n" + expected);
    EXPECT_FALSE(TrayEntry("TrayPauseSharing")->isVisible());
    EXPECT_TRUE(TrayEntry("TrayResumeSharing")->isVisible());
    EXPECT_EQ(TrayEntry("TrayResumeSharing")->text(), "Reprendre le partage");

    // Resumed from the window, then from the tray.
    if (pause.duration) {
      Find<QPushButton>("btn_resumeSharing")->click();
    } else {
      // The open-ended pause is the one that tries the tray entry; the two timed ones use the
      // window's button.
      TrayEntry("TrayResumeSharing")->trigger();
    }
    EXPECT_FALSE(Rules().PausedUntil());
    EXPECT_FALSE(Shown("lbl_sharingPaused"));
    EXPECT_EQ(form_->Tray().Icon().toolTip(), tooltip);
    EXPECT_TRUE(TrayEntry("TrayPauseSharing")->isVisible());
  }
}

TEST_F(SharingWindow, APauseEndsByItselfAndIsNotKept) {
  MakeForm(Gateway(RefusedPort()));
  ShowForm();
  const QString tooltip = form_->Tray().Icon().toolTip();
  // The menu's shortest pause lasts 15 minutes, so the pause object is called directly to get one
  // that ends within the test.
  auto* pause = Find<app::SharingPause>("LayoutSharingPause");
  pause->PauseFor(std::chrono::milliseconds(600));
  EXPECT_TRUE(Shown("lbl_sharingPaused"));
  EXPECT_NE(form_->Tray().Icon().toolTip(), tooltip);
  // Nothing is clicked here: the 600 ms run out and the window follows, well inside the 5 s limit.
  EXPECT_TRUE(WaitUntil([&] { return !Shown("lbl_sharingPaused"); }, 5000));
  EXPECT_FALSE(Rules().PausedUntil());
  EXPECT_EQ(form_->Tray().Icon().toolTip(), tooltip);

  // Nothing of a pause is written anywhere: a new start shares.
  Find<QAction>("act_pauseSharingUntilResumed")->trigger();
  // Searches for the bare word, so a section header alone would fail it too.
  EXPECT_EQ(ConfIni().find("partage"), std::string::npos);
  // The first form is gone before the second is made, so the new one can know of the pause only
  // from what was stored.
  form_.reset();
  MakeForm(Gateway(RefusedPort()));
  EXPECT_FALSE(Rules().PausedUntil());
  // The second form is never shown, so isVisible() would be false whatever the label's state;
  // isVisibleTo() tells whether the label would appear along with the form.
  EXPECT_FALSE(Find<QLabel>("lbl_sharingPaused")->isVisibleTo(form_.get()));
}

// The gateway's calls while the window's pause lasts: refused, the connection kept.
TEST_F(SharingWindow, TheGatewaysCallsAreRefusedWhilePausedAndTheConnectionStays) {
  TestGateway gateway;
  WriteSettings(TestGateway::kLogin, TestGateway::kPassword);
  // The gateway asks for the library "documents", which is served from this folder, so the note
  // has to exist before the first call.
  const fs::path documents = fs::path(std::getenv("HOME")) / "Documents";
  fs::create_directories(documents);
  std::ofstream(documents / "note.txt") << "bonjour";
  MakeForm(Gateway(gateway.Port()));
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; })) << Text("Lbl_EchecConn");
  auto device = gateway->WaitForDevice();
  ASSERT_NE(device, nullptr);
  const auto call = [&] {
    // Shared with the callback, which may still run after the wait below has timed out and this
    // lambda has returned. An answer without text becomes "(none)", which tells it apart from no
    // answer at all, returned as "".
    auto answer = std::make_shared<std::optional<std::string>>();
    device->CallThen(
        "filesystem.file.read", R"({"library":"documents","file":"note.txt"})",
        [answer](std::optional<std::string> text) { *answer = text.value_or("(none)"); });
    EXPECT_TRUE(WaitUntil([&] { return answer->has_value(); }));
    return answer->value_or("");
  };
  Find<QAction>("act_pauseSharing15")->trigger();
  EXPECT_NE(call().find(R"("message":"Exception [EWSCFileSystemException] : Partage suspendu )"
                        R"(sur cet ordinateur")"),
            std::string::npos);
  // The refusal is an answer to the call and not a disconnection, as both the window and the
  // gateway's end of the link confirm.
  EXPECT_EQ(Text("lbl_status"), "Connecté");
  EXPECT_TRUE(device->Connected());
  Find<QPushButton>("btn_resumeSharing")->click();
  // The same call on the same connection now brings results, so resuming takes effect without
  // reconnecting.
  const std::string served = call();
  EXPECT_NE(served.find(R"("results":"Ym9uam91cg==")"), std::string::npos) << served;
}

}  // namespace
}  // namespace korvel::test
