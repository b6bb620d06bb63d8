// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The notification centre against a notification service of the test's own on the test's
// session bus: replacing by name, notices handed in faster than the service answers, a
// service that changes owner, and no bus at all.

#include <QTest>

#include "AppEnvironment.h"
#include "NotificationServer.h"
#include "app/DesktopNotifications.h"

namespace korvel::test {
namespace {

using app::DesktopNotifications;
using Notifications = AppTest;

std::vector<std::string> Bodies(const std::vector<ReceivedNotice>& notices) {
  std::vector<std::string> bodies;
  for (const ReceivedNotice& notice : notices) bodies.push_back(notice.body.toStdString());
  return bodies;
}

TEST_F(Notifications, NoticesOfOneNameReplaceEachOtherAndTheNewestWins) {
  NotificationServer server;
  DesktopNotifications centre;
  EXPECT_TRUE(centre.Available());

  // Three at once: the first goes out, the newest waits for its id, the middle one would be
  // replaced at once and is dropped. Another name is a notice of its own.
  ASSERT_TRUE(centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("un"), true}));
  ASSERT_TRUE(centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("deux"), true}));
  ASSERT_TRUE(centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("trois"), false}));
  ASSERT_TRUE(centre.Show({QStringLiteral("AUTRE"), QStringLiteral("quatre"), false}));
  ASSERT_TRUE(server.WaitForNotices(3));
  QTest::qWait(300);
  std::vector<ReceivedNotice> notices = server.Notices();
  ASSERT_EQ(Bodies(notices), (std::vector<std::string>{"un", "quatre", "trois"}));
  EXPECT_EQ(notices[0].replaces_id, 0u);
  EXPECT_EQ(notices[1].replaces_id, 0u);
  EXPECT_NE(notices[1].id, notices[0].id);
  EXPECT_EQ(notices[2].replaces_id, notices[0].id);
  EXPECT_EQ(notices[2].hints.value(QStringLiteral("suppress-sound")), QVariant(true));
  // The desktop finds the program's entry and icon by its application id.
  for (const ReceivedNotice& notice : notices) {
    EXPECT_EQ(notice.hints.value(QStringLiteral("desktop-entry")).toString(),
              "fr.ostrana.KorvelDevice");
    EXPECT_EQ(notice.app_icon, "fr.ostrana.KorvelDevice");
  }

  // One after the other, each replaces the one before.
  centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("cinq"), true});
  ASSERT_TRUE(server.WaitForNotices(4));
  EXPECT_EQ(server.Notices()[3].replaces_id, notices[0].id);
}

TEST_F(Notifications, AServiceUnderANewOwnerIsNotAskedToReplaceTheOldOnesNotices) {
  NotificationServer server;
  DesktopNotifications centre;
  centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("un"), true});
  ASSERT_TRUE(server.WaitForNotices(1));

  // Restarted between two notices, without a failed call to tell.
  server.Stop();
  ASSERT_TRUE(server.Start());
  QTest::qWait(500);
  centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("deux"), true});
  ASSERT_TRUE(server.WaitForNotices(2));
  EXPECT_EQ(server.Notices()[1].replaces_id, 0u);
}

TEST_F(Notifications, WithoutServiceOrBusNothingIsShownAndNothingWaits) {
  {
    DesktopNotifications centre;
    EXPECT_FALSE(centre.Available());
    // Handed to the bus, which has nobody to give it to.
    EXPECT_TRUE(centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("un"), true}));
    QTest::qWait(200);
    // The failed call leaves no id behind for the service that comes later.
    NotificationServer server;
    centre.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("deux"), true});
    ASSERT_TRUE(server.WaitForNotices(1));
    EXPECT_EQ(server.Notices()[0].body, "deux");
    EXPECT_EQ(server.Notices()[0].replaces_id, 0u);
  }
  DesktopNotifications no_bus(QDBusConnection(QStringLiteral("no such connection")));
  EXPECT_FALSE(no_bus.Available());
  EXPECT_FALSE(no_bus.Show({QStringLiteral("CONNEXION_INFOS"), QStringLiteral("un"), true}));
}

}  // namespace
}  // namespace korvel::test
