// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The desktop's colour scheme as the portal tells it, on the test's bus: the first answer in
// time is taken, a portal that is absent, slow, silent or answers what is no scheme leaves the
// palette's hint and nothing waits, and the desktop's later changes are followed.

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include "AppEnvironment.h"
#include "AppearancePortal.h"
#include "app/ColorScheme.h"

namespace korvel::test {
namespace {

using app::ColorScheme;
using app::DesktopColorScheme;
using Answer = AppearancePortal::Answer;

// Checks the conversion of portal values and palettes with plain tests, and DesktopColorScheme
// itself through this fixture. A bus test starts an AppearancePortal first, then a
// DesktopColorScheme on the session bus, waits until Asking() ends and compares Current() with the
// expected scheme. Portal and client live in the same process on two connections, so waiting must
// run the event loop or the portal could not answer.
class DesktopScheme : public AppTest {
 protected:
  static QDBusConnection Bus() { return QDBusConnection::sessionBus(); }
};

TEST(ColorSchemeValues, ThePortalsValuesAndNothingElse) {
  // The shapes that ReadOne and Read deliver: one variant around the value, and two.
  const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant(1u)));
  const QVariant twice = QVariant::fromValue(QDBusVariant(wrapped));
  // An empty `scheme` means the value was no answer at all, unlike 0, which is a valid answer that
  // yields the fallback.
  const struct {
    QVariant value;
    std::optional<ColorScheme> scheme;
  } cases[] = {
      {QVariant(1u), ColorScheme::kDark},
      {QVariant(2u), ColorScheme::kLight},
      {QVariant(0u), ColorScheme::kLight},  // no preference: the fallback given below
      {wrapped, ColorScheme::kDark},
      {twice, ColorScheme::kDark},
      {QVariant(3u), std::nullopt},
      {QVariant(1), std::nullopt},  // an int32 is no uint32
      {QVariant(QStringLiteral("dark")), std::nullopt},
      {QVariant(), std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(app::SchemeFromPortalValue(c.value, ColorScheme::kLight), c.scheme)
        << c.value.typeName();
  // The same 0 with the opposite fallback: together with the row above it shows that the result
  // follows the fallback and is not fixed to light.
  EXPECT_EQ(app::SchemeFromPortalValue(QVariant(0u), ColorScheme::kDark), ColorScheme::kDark);
}

TEST(ColorSchemeValues, ThePalettesHint) {
  // A light grey window, 239 of 255 in each channel, under black text.
  QPalette light;
  light.setColor(QPalette::Window, QColor("#efefef"));
  light.setColor(QPalette::WindowText, Qt::black);
  EXPECT_EQ(app::SchemeFromPalette(light), ColorScheme::kLight);
  // Breeze Dark's window and text.
  QPalette dark;
  // The window's channels are 32, 35 and 38, against 252 for the text.
  dark.setColor(QPalette::Window, QColor("#202326"));
  dark.setColor(QPalette::WindowText, QColor("#fcfcfc"));
  EXPECT_EQ(app::SchemeFromPalette(dark), ColorScheme::kDark);
}

TEST_F(DesktopScheme, TheFirstAnswerInTimeIsTaken) {
  // Where the portal gives a real scheme, `fallback` is its opposite, so a pass proves that the
  // answer was applied. In the other rows both columns are equal, since the fallback has to
  // remain.
  const struct {
    const char* what;
    QVariant value;
    Answer answer;
    ColorScheme fallback;
    ColorScheme scheme;
  } cases[] = {
      {"dark", QVariant(1u), Answer::kValue, ColorScheme::kLight, ColorScheme::kDark},
      {"light on a dark palette", QVariant(2u), Answer::kValue, ColorScheme::kDark,
       ColorScheme::kLight},
      {"no preference", QVariant(0u), Answer::kValue, ColorScheme::kDark, ColorScheme::kDark},
      {"dark from a portal without ReadOne", QVariant(1u), Answer::kOldPortal, ColorScheme::kLight,
       ColorScheme::kDark},
      {"a number out of range", QVariant(9u), Answer::kValue, ColorScheme::kLight,
       ColorScheme::kLight},
      {"a text", QVariant(QStringLiteral("prefer-dark")), Answer::kValue, ColorScheme::kLight,
       ColorScheme::kLight},
      {"a list", QVariant(QStringList{QStringLiteral("1")}), Answer::kValue, ColorScheme::kLight,
       ColorScheme::kLight},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Declared before `desktop`, so it is destroyed after it; its destructor frees the service
    // name for the next row's portal.
    AppearancePortal portal(c.value, c.answer);
    ASSERT_TRUE(portal.Running());
    DesktopColorScheme desktop(c.fallback, Bus());
    // Nothing waits: the fallback holds at once.
    EXPECT_EQ(desktop.Current(), c.fallback);
    EXPECT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
    EXPECT_EQ(desktop.Current(), c.scheme);
    // Shows that the portal was really asked, which the scheme alone cannot tell in the rows that
    // keep the fallback. At least one, because a portal without ReadOne may be asked again with
    // Read.
    EXPECT_GE(portal.Questions(), 1);
  }
}

TEST_F(DesktopScheme, WithoutAPortalThePaletteHolds) {
  // Started before the constructor, so that time spent blocking in there would count too.
  QElapsedTimer elapsed;
  elapsed.start();
  DesktopColorScheme desktop(ColorScheme::kDark, Bus());
  EXPECT_EQ(desktop.Current(), ColorScheme::kDark);
  EXPECT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
  // The bus says at once that nobody owns the name.
  EXPECT_LT(elapsed.elapsed(), 500);
  EXPECT_EQ(desktop.Current(), ColorScheme::kDark);
}

TEST_F(DesktopScheme, ASlowOrSilentPortalIsNotWaitedFor) {
  for (const Answer answer : {Answer::kSlow, Answer::kSilent}) {
    SCOPED_TRACE(answer == Answer::kSlow ? "slow" : "silent");
    // The value is dark against a light fallback, so a late answer that was accepted would show.
    // Its 2500 ms lie beyond the 1500 ms allowed below, so Asking() has to end without it; the
    // silent portal ignores the delay.
    AppearancePortal portal(QVariant(1u), answer, 2500);
    ASSERT_TRUE(portal.Running());
    QElapsedTimer elapsed;
    elapsed.start();
    DesktopColorScheme desktop(ColorScheme::kLight, Bus());
    // Attached before the event loop runs again, so an early change would be counted too.
    QSignalSpy changed(&desktop, &DesktopColorScheme::Changed);
    EXPECT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
    EXPECT_LT(elapsed.elapsed(), 1500);
    // The lower bound shows that the answer was given its full time; the 50 ms leave room for a
    // timer that fires slightly early.
    EXPECT_GE(elapsed.elapsed(), DesktopColorScheme::kAnswerTimeoutMs - 50);
    // The late answer changes nothing.
    QTest::qWait(2000);
    // The wait before this has to reach past the late answer: if asking ended at 1000 ms, it runs
    // until about 3000 ms, after the reply due at 2500 ms.
    EXPECT_EQ(desktop.Current(), ColorScheme::kLight);
    EXPECT_EQ(changed.count(), 0);
  }
}

TEST_F(DesktopScheme, TheDesktopsChangesAreFollowed) {
  // Starts with light, the same as the fallback, so that the first change to be seen is the
  // announced one.
  AppearancePortal portal(QVariant(2u));
  ASSERT_TRUE(portal.Running());
  DesktopColorScheme desktop(ColorScheme::kLight, Bus());
  ASSERT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
  // Created only after the first answer has been handled, so it counts nothing but the
  // announcements below.
  QSignalSpy changed(&desktop, &DesktopColorScheme::Changed);

  portal.Announce(QVariant(1u));
  // An assertion, because changed.at(0) below needs a recorded signal.
  ASSERT_TRUE(WaitUntil([&] { return changed.count() == 1; }, 3000));
  EXPECT_EQ(desktop.Current(), ColorScheme::kDark);
  EXPECT_EQ(changed.at(0).at(0).value<ColorScheme>(), ColorScheme::kDark);

  // Other settings, other keys and what is no scheme change nothing.
  portal.Announce(QVariant(2u), QStringLiteral("org.freedesktop.appearance"),
                  QStringLiteral("accent-color"));
  // The key is right but the namespace is not; were it ignored, the 2 would turn the scheme from
  // dark to light.
  portal.Announce(QVariant(2u), QStringLiteral("org.gnome.desktop.interface"),
                  QStringLiteral("color-scheme"));
  // This announcement and the next carry the right namespace and key, so only the value can rule
  // them out: a string, and a number above 2.
  portal.Announce(QVariant(QStringLiteral("light")));
  portal.Announce(QVariant(5u));
  // There is no event to wait for when nothing should change, so a fixed pause gives the four
  // signals time to arrive.
  QTest::qWait(300);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(desktop.Current(), ColorScheme::kDark);

  // Back to no preference: the palette's hint.
  portal.Announce(QVariant(0u));
  // The 0 resolves to the light hint given to the constructor; as the scheme was dark, this counts
  // as a second change.
  ASSERT_TRUE(WaitUntil([&] { return changed.count() == 2; }, 3000));
  EXPECT_EQ(desktop.Current(), ColorScheme::kLight);
}

TEST_F(DesktopScheme, OnlyThePortalMayTellTheScheme) {
  // A real portal owns the name and says light, so the dark signal sent below differs from it in
  // both sender and value.
  AppearancePortal portal(QVariant(2u));
  ASSERT_TRUE(portal.Running());
  DesktopColorScheme desktop(ColorScheme::kLight, Bus());
  ASSERT_TRUE(WaitUntil([&] { return !desktop.Asking(); }, 3000));
  // The same signal from a connection that does not own the portal's name.
  QDBusConnection other = QDBusConnection::connectToBus(
      QString::fromStdString(CurrentAppDisplay().bus_address), QStringLiteral("not-the-portal"));
  // Path, interface, member and arguments match what Announce sends; the sender is the only thing
  // that gives it away.
  QDBusMessage signal = QDBusMessage::createSignal(
      QString::fromLatin1(DesktopColorScheme::kPath),
      QString::fromLatin1(DesktopColorScheme::kInterface), QStringLiteral("SettingChanged"));
  signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
         << QVariant::fromValue(QDBusVariant(QVariant(1u)));
  other.send(signal);
  QTest::qWait(500);
  EXPECT_EQ(desktop.Current(), ColorScheme::kLight);
  // Qt keeps a named connection open until it is disconnected by name, even after `other` goes out
  // of scope.
  QDBusConnection::disconnectFromBus(QStringLiteral("not-the-portal"));
}

}  // namespace
}  // namespace korvel::test
