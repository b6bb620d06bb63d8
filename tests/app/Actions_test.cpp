// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The recent-actions list and the connection notices, with the window driven by its real
// client against the development gateway and a notification service of the test's own on the
// test's session bus.

#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "NotificationServer.h"
#include "WindowFixture.h"
#include "app/ActionList.h"
#include "app/SwitchButton.h"
#include "app/TextViewerWindow.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"
#include "support/TestGateway.h"

namespace korvel::test {
namespace {

using app::ActionAccessory;

constexpr char kConnected[] = "Périphérique connecté";
constexpr char kDisconnected[] = "Périphérique déconnecté";
// The detail of a connection that the gateway closed in order.
constexpr char kClosedByGateway[] = "Exception (Exception) : La connexion s'est fermée proprement.";

struct NoticeSettings {
  bool on_connect = true;
  bool on_connect_sound = true;
  bool on_disconnect = true;
  bool on_disconnect_sound = true;
};

struct Entry {
  std::string text;
  std::string detail;
  ActionAccessory accessory;
};

class ActionHistory : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // Times then read as in French, 14:05:09.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  }
  void TearDown() override {
    viewer_.reset();
    WindowTest::TearDown();
    QLocale::setDefault(QLocale::system());
  }

  // conf.ini with the gateway's account and these notice settings.
  static void WriteSettings(const NoticeSettings& settings) {
    const std::string dir = DataDirectory();
    ASSERT_TRUE(ForceDirectories(dir));
    Settings options;
    options.login = TestGateway::kLogin;
    options.password = TestGateway::kPassword;
    options.device_name = "Poste de test";
    options.notify_on_connect = settings.on_connect;
    options.notify_on_connect_sound = settings.on_connect_sound;
    options.notify_on_disconnect = settings.on_disconnect;
    options.notify_on_disconnect_sound = settings.on_disconnect_sound;
    SaveSettings(dir, options);
  }

  // The window and the text viewer made at start, connected to `gateway`.
  void StartConnected(TestGateway& gateway) {
    viewer_ = std::make_unique<app::TextViewerWindow>();
    MakeForm(Gateway(gateway.Port()));
    form_->SetTextViewer(viewer_.get());
    ShowForm();
    ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }))
        << Text("Lbl_EchecConn");
  }

  QListWidget* List() const { return Find<QListWidget>("ListViewAction"); }

  std::vector<Entry> Entries() const {
    std::vector<Entry> entries;
    for (int row = 0; row < List()->count(); ++row) {
      const QListWidgetItem& item = *List()->item(row);
      entries.push_back(
          {item.text().toStdString(), app::DetailOf(item).toStdString(), app::AccessoryOf(item)});
    }
    return entries;
  }

  bool WaitForEntries(int count) const {
    return WaitUntil([&] { return List()->count() >= count; });
  }

  void ClickEntry(int row) {
    QListWidget* list = List();
    list->scrollToItem(list->item(row));
    const QRect place = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, place.center());
  }

  std::unique_ptr<app::TextViewerWindow> viewer_;
};

// "HH:mm:ss : name", the time being the local time of day.
void ExpectEntryText(const std::string& text, const char* name) {
  const QRegularExpression form(QStringLiteral("^(\\d\\d:\\d\\d:\\d\\d) : (.*)$"));
  const auto match = form.match(QString::fromStdString(text));
  ASSERT_TRUE(match.hasMatch()) << text;
  EXPECT_EQ(match.captured(2).toStdString(), name);
  const QTime time = QTime::fromString(match.captured(1), QStringLiteral("HH:mm:ss"));
  ASSERT_TRUE(time.isValid()) << text;
  const int age = time.secsTo(QTime::currentTime());
  EXPECT_TRUE((age >= 0 && age < 60) || age < -86340) << text;
}

void ExpectNotice(const ReceivedNotice& notice, const char* body, bool sound) {
  EXPECT_EQ(notice.app_name, "Korvel Device");
  EXPECT_EQ(notice.summary, "Korvel Device");
  EXPECT_EQ(notice.body.toStdString(), body);
  EXPECT_EQ(notice.app_icon, "fr.ostrana.KorvelDevice");
  EXPECT_TRUE(notice.actions.isEmpty());
  EXPECT_EQ(notice.expire_timeout, -1);
  EXPECT_TRUE(notice.hints.contains(QStringLiteral("image-data")));
  if (sound) {
    EXPECT_EQ(notice.hints.value(QStringLiteral("sound-name")).toString(), "message-new-instant");
    EXPECT_FALSE(notice.hints.contains(QStringLiteral("suppress-sound")));
  } else {
    EXPECT_EQ(notice.hints.value(QStringLiteral("suppress-sound")), QVariant(true));
    EXPECT_FALSE(notice.hints.contains(QStringLiteral("sound-name")));
  }
}

TEST_F(ActionHistory, ConnectionAndCloseAreListedAndNotifiedAsTheSettingsSay) {
  const struct {
    NoticeSettings settings;
    bool connect_notice, connect_sound, disconnect_notice, disconnect_sound;
  } cases[] = {
      {{true, false, false, true}, true, false, false, false},
      {{true, true, true, false}, true, true, true, false},
      {{false, true, true, true}, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "connect " << c.settings.on_connect << "/" << c.settings.on_connect_sound
                 << ", disconnect " << c.settings.on_disconnect << "/"
                 << c.settings.on_disconnect_sound);
    NotificationServer server;
    ASSERT_TRUE(server.Start());
    TestGateway gateway;
    WriteSettings(c.settings);
    StartConnected(gateway);

    ASSERT_TRUE(WaitForEntries(1));
    std::vector<Entry> entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    ExpectEntryText(entries[0].text, kConnected);
    EXPECT_EQ(entries[0].detail, "");
    EXPECT_EQ(entries[0].accessory, ActionAccessory::kCheckmark);
    if (c.connect_notice) {
      ASSERT_TRUE(server.WaitForNotices(1));
      ExpectNotice(server.Notices()[0], kConnected, c.connect_sound);
      EXPECT_EQ(server.Notices()[0].replaces_id, 0u);
    }

    // The gateway closes the connection.
    gateway->WaitForDevice()->Close(4000);
    ASSERT_TRUE(WaitForEntries(2));
    entries = Entries();
    ExpectEntryText(entries[0].text, kDisconnected);
    EXPECT_EQ(entries[0].detail, kClosedByGateway);
    EXPECT_EQ(entries[0].accessory, ActionAccessory::kDetail);
    ExpectEntryText(entries[1].text, kConnected);

    const std::size_t expected = (c.connect_notice ? 1 : 0) + (c.disconnect_notice ? 1 : 0);
    if (c.disconnect_notice) {
      ASSERT_TRUE(server.WaitForNotices(expected));
    }
    // Anything more would have come by now: the service answers at once.
    QTest::qWait(300);
    const std::vector<ReceivedNotice> notices = server.Notices();
    ASSERT_EQ(notices.size(), expected);
    if (c.disconnect_notice) {
      ExpectNotice(notices.back(), kDisconnected, c.disconnect_sound);
      // Both notices share one name: the second replaces the first on screen.
      EXPECT_EQ(notices.back().replaces_id, c.connect_notice ? notices.front().id : 0u);
    }

    // The entry with a detail mark opens the text viewer on its detail; the other does nothing.
    ClickEntry(1);
    EXPECT_FALSE(viewer_->isVisible());
    ClickEntry(0);
    EXPECT_TRUE(viewer_->isVisible());
    EXPECT_EQ(viewer_->text_->toPlainText().toStdString(), kClosedByGateway);
    viewer_->text_->setPlainText(QStringLiteral("avant"));
    ClickEntry(1);
    EXPECT_EQ(viewer_->text_->toPlainText(), "avant");

    form_.reset();
    viewer_.reset();
  }
}

TEST_F(ActionHistory, NewestReportComesFirstAndTheTrashEmptiesTheList) {
  NotificationServer server;
  TestGateway gateway;
  WriteSettings({});
  StartConnected(gateway);
  auto* trash = Find<QToolButton>("btn_trash");
  EXPECT_EQ(trash->size(), QSize(46, 46));

  // A save while connected: a disconnection, then a new connection at once.
  QTest::mouseClick(Find<QWidget>("btn_validConf"), Qt::LeftButton);
  ASSERT_TRUE(WaitForEntries(3));
  const std::vector<Entry> entries = Entries();
  ASSERT_EQ(entries.size(), 3u);
  ExpectEntryText(entries[0].text, kConnected);
  ExpectEntryText(entries[1].text, kDisconnected);
  EXPECT_EQ(entries[1].detail, "Disconnect Code : 1000");
  EXPECT_EQ(entries[1].accessory, ActionAccessory::kDetail);
  ExpectEntryText(entries[2].text, kConnected);
  ClickEntry(1);
  EXPECT_TRUE(viewer_->isVisible());
  EXPECT_EQ(viewer_->text_->toPlainText(), "Disconnect Code : 1000");

  QTest::mouseClick(trash, Qt::LeftButton);
  EXPECT_EQ(List()->count(), 0);
  EXPECT_TRUE(List()->updatesEnabled());
  QTest::mouseClick(trash, Qt::LeftButton);
  EXPECT_EQ(List()->count(), 0);

  // The list goes on after being emptied.
  gateway->WaitForDevice()->Close(4000);
  ASSERT_TRUE(WaitForEntries(1));
  ExpectEntryText(Entries()[0].text, kDisconnected);
}

// A file the gateway deletes is an entry naming it, with its original path as the detail, and
// raises no notice.
TEST_F(ActionHistory, ARemoteDeletionIsListedWithWhereItWas) {
  NotificationServer server;
  ASSERT_TRUE(server.Start());
  TestGateway gateway;
  WriteSettings({});
  const std::filesystem::path note = root_ / "home" / "Documents" / "note.txt";
  std::filesystem::create_directories(note.parent_path());
  std::ofstream(note) << "x";
  StartConnected(gateway);
  ASSERT_TRUE(WaitForEntries(1));
  ASSERT_TRUE(server.WaitForNotices(1));  // of the connection

  // Called from another thread: the window answers on this one.
  auto device = gateway->WaitForDevice();
  std::future<std::string> answer = std::async(std::launch::async, [&] {
    return device->CallAndWait("filesystem.file.delete",
                               R"({"library":"documents","file":"note.txt"})");
  });
  ASSERT_TRUE(WaitUntil(
      [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
  const std::string text = answer.get();
  EXPECT_NE(text.find(R"("success":true)"), std::string::npos) << text;
  ASSERT_TRUE(WaitForEntries(2));
  const Entry entry = Entries()[0];
  ExpectEntryText(entry.text, "Supprimé à distance : note.txt");
  EXPECT_EQ(entry.detail, note.string());
  EXPECT_EQ(entry.accessory, ActionAccessory::kDetail);
  EXPECT_FALSE(std::filesystem::exists(note));
  EXPECT_EQ(server.Notices().size(), 1u);
}

TEST_F(ActionHistory, SwitchesChangedWithoutSavingDoNotChangeTheNotices) {
  NotificationServer server;
  TestGateway gateway;
  WriteSettings({true, false, false, false});
  viewer_ = std::make_unique<app::TextViewerWindow>();
  MakeForm(Gateway(gateway.Port()));
  form_->SetTextViewer(viewer_.get());
  // Before the first connection the user turns the connection notice off and the
  // disconnection notice and its sound on, and does not save.
  auto* on_connect = Find<app::SwitchButton>("sw_NotificationOnConnected");
  auto* on_disconnect = Find<app::SwitchButton>("sw_NotificationOnDisconnected");
  auto* on_disconnect_sound = Find<app::SwitchButton>("sw_NotificationOnDisconnectedSound");
  on_connect->setChecked(false);
  on_disconnect->setChecked(true);
  on_disconnect_sound->setChecked(true);
  ShowForm();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }));

  ASSERT_TRUE(server.WaitForNotices(1));
  ExpectNotice(server.Notices()[0], kConnected, false);
  gateway->WaitForDevice()->Close(4000);
  ASSERT_TRUE(WaitForEntries(2));
  QTest::qWait(300);
  EXPECT_EQ(server.Notices().size(), 1u);
}

TEST_F(ActionHistory, EntriesComeWithoutAServiceAndNoticesFollowItsComingAndGoing) {
  // No notification service on the bus at start: the connection is listed all the same.
  TestGateway gateway;
  WriteSettings({});
  StartConnected(gateway);
  ASSERT_TRUE(WaitForEntries(1));

  // The service comes up while connected: the next notice reaches it, and only that one.
  NotificationServer server;
  ASSERT_TRUE(server.Start());
  gateway->WaitForDevice()->Close(4000);
  ASSERT_TRUE(server.WaitForNotices(1));
  ExpectNotice(server.Notices()[0], kDisconnected, true);
  EXPECT_EQ(server.Notices()[0].replaces_id, 0u);
  EXPECT_EQ(List()->count(), 2);

  // It goes away while the program runs: the reconnection is listed, nothing hangs.
  server.Stop();
  ASSERT_TRUE(WaitUntil([&] { return Text("lbl_status") == "Connecté"; }));
  ASSERT_TRUE(WaitForEntries(3));
  ExpectEntryText(Entries()[0].text, kConnected);

  // It comes back: notices resume, as new ones, since it knows none of the earlier ids.
  ASSERT_TRUE(server.Start());
  gateway->WaitForDevice()->Close(4000);
  ASSERT_TRUE(server.WaitForNotices(2));
  ExpectNotice(server.Notices()[1], kDisconnected, true);
  EXPECT_EQ(server.Notices()[1].replaces_id, 0u);
  EXPECT_EQ(List()->count(), 4);
}

}  // namespace
}  // namespace korvel::test
