// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "app/SchemeStyle.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

#include "app/StyleSheets.h"

namespace korvel::app {
namespace {

// The property that keeps the SVG of a picture shown in a label.
constexpr char kPictureProperty[] = "korvelSchemePicture";

// The scheme in force, shared by this whole file. PrepareColorScheme() is the one place that sets
// it; the icon engine, MainWindowStyleSheet() and CurrentColorScheme() read it at the moment they
// are called. It has no lock, so its users belong on the GUI thread.
ColorScheme g_current = ColorScheme::kLight;

// One palette role with its colour in both schemes, as "#rrggbb" text that SchemePalette() turns
// into a QColor.
struct Roles {
  QPalette::ColorRole role;
  const char* light;
  const char* dark;
};

// The colours of each scheme, from the same slate and blue scale as the style sheets. Every
// text colour reads at 4.5:1 or more on the backgrounds it is drawn on.
constexpr Roles kActive[] = {
    {QPalette::Window, "#f8fafc", "#0f172a"},
    {QPalette::WindowText, "#0f172a", "#f1f5f9"},
    {QPalette::Base, "#ffffff", "#1e293b"},
    {QPalette::AlternateBase, "#f1f5f9", "#172033"},
    {QPalette::Text, "#0f172a", "#f1f5f9"},
    {QPalette::PlaceholderText, "#64748b", "#94a3b8"},
    {QPalette::Button, "#f1f5f9", "#1e293b"},
    {QPalette::ButtonText, "#0f172a", "#f1f5f9"},
    {QPalette::BrightText, "#ffffff", "#ffffff"},
    {QPalette::ToolTipBase, "#ffffff", "#1e293b"},
    {QPalette::ToolTipText, "#0f172a", "#f1f5f9"},
    {QPalette::Highlight, "#2563eb", "#2563eb"},
    {QPalette::HighlightedText, "#ffffff", "#ffffff"},
    {QPalette::Link, "#1d4ed8", "#93c5fd"},
    {QPalette::LinkVisited, "#6d28d9", "#c4b5fd"},
    // The shades of frames and of a switch's "off" track: neutral greys.
    {QPalette::Light, "#ffffff", "#52525b"},
    {QPalette::Midlight, "#e4e4e7", "#3f3f46"},
    {QPalette::Mid, "#a1a1aa", "#71717a"},
    {QPalette::Dark, "#71717a", "#18181b"},
    {QPalette::Shadow, "#3f3f46", "#000000"},
};

// Disabled controls: their texts fade but still read (buttons at 4.5:1 on their gradient).
constexpr Roles kDisabled[] = {
    {QPalette::WindowText, "#64748b", "#94a3b8"},
    {QPalette::Text, "#64748b", "#94a3b8"},
    {QPalette::ButtonText, "#56657a", "#a8b4c4"},
    {QPalette::Highlight, "#94a3b8", "#475569"},
};

// The greys of the icons (app/icons) and what they turn into on dark backgrounds.
constexpr std::pair<const char*, const char*> kDarkIconColours[] = {
    {"#334155", "#cbd5e1"},
    {"#475569", "#94a3b8"},
};

// Recolours the SVG as plain bytes: in the dark scheme "#334155" becomes "#cbd5e1". Only that
// exact spelling is found, so a grey written as rgb() or by name stays as it is. A resource that
// cannot be opened gives an empty array.
QByteArray IconSource(const QString& resource, ColorScheme scheme) {
  QFile file(resource);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QByteArray source = file.readAll();
  if (scheme == ColorScheme::kDark) {
    // No replacement colour is itself a colour to replace, so the order of the pairs does not
    // matter; keep this true when adding a pair.
    for (const auto& [light, dark] : kDarkIconColours) source.replace(light, dark);
  }
  return source;
}

// Gives a null image when the source is empty or cannot be read as SVG, which also happens when
// Qt's SVG image plugin is absent.
QImage RenderSvg(const QByteArray& source, const QSize& size) {
  QBuffer buffer;
  buffer.setData(source);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "svg");
  // Set before read(), so that the SVG is drawn at this size instead of being stretched to it
  // afterwards.
  reader.setScaledSize(size);
  return reader.read();
}

// Draws the SVG in the colours of the scheme in force at the time it is drawn.
class SchemeIconEngine : public QIconEngine {
 public:
  explicit SchemeIconEngine(QString resource) : resource_(std::move(resource)) {}

  // QIcon asks for this when a shared icon has to be detached; the copy starts with an empty cache
  // and fills it as it draws.
  QIconEngine* clone() const override { return new SchemeIconEngine(resource_); }

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    // `rect` is in logical pixels: a 24 × 24 icon on a screen of ratio 2 needs a picture of 48 ×
    // 48 to stay sharp.
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1;
    QPixmap picture = scaledPixmap(rect.size(), mode, state, ratio);
    painter->drawPixmap(rect, picture);
  }

  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    return scaledPixmap(size, mode, state, 1);
  }

  // paint() and pixmap() both end here. A picture is made on first use and then kept; the scheme
  // is part of the key, so after a change of scheme the old pictures no longer match and new ones
  // are made without emptying the cache.
  QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
    const QSize pixels = size * scale;
    const QString key = QStringLiteral("%1x%2/%3/%4")
                            .arg(pixels.width())
                            .arg(pixels.height())
                            .arg(static_cast<int>(mode))
                            .arg(static_cast<int>(g_current));
    auto made = cache_.constFind(key);
    if (made != cache_.constEnd()) return *made;
    QPixmap picture = QPixmap::fromImage(RenderSvg(IconSource(resource_, g_current), pixels));
    picture.setDevicePixelRatio(scale);
    // The application's style derives the greyed and the selected look from the normal picture,
    // using the palette in force.
    if (mode == QIcon::Disabled || mode == QIcon::Selected) {
      QStyleOption option;
      option.palette = QApplication::palette();
      picture = QApplication::style()->generatedIconPixmap(mode, picture, &option);
    }
    cache_.insert(key, picture);
    return picture;
  }

  // An SVG has no fixed set of sizes to choose from, so the size asked for is the size given.
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
  QString key() const override { return QStringLiteral("korvel-scheme-icon"); }

 private:
  QString resource_;
  QHash<QString, QPixmap> cache_;
};

// Works from what SetSchemePicture() left on the label, so it can be run again after a change of
// scheme. While the label has an empty size, its minimum size serves, which setFixedSize() has set
// to the side.
void ShowPicture(QLabel& label) {
  const QString resource = label.property(kPictureProperty).toString();
  const QSize side = label.size().isEmpty() ? label.minimumSize() : label.size();
  const qreal ratio = label.devicePixelRatioF();
  label.setPixmap(SchemeIcon(resource).pixmap(side, ratio));
}

}  // namespace

QPalette SchemePalette(ColorScheme scheme) {
  const bool dark = scheme == ColorScheme::kDark;
  // Roles absent from the tables keep the colour the style gives them.
  QPalette palette = QApplication::style()->standardPalette();
  for (const Roles& r : kActive) {
    const QColor colour(QLatin1String(dark ? r.dark : r.light));
    palette.setColor(QPalette::Active, r.role, colour);
    palette.setColor(QPalette::Inactive, r.role, colour);
    palette.setColor(QPalette::Disabled, r.role, colour);
  }
  // Must follow the loop above, which gave disabled controls the active colours: in the dark
  // scheme, disabled Text goes from "#f1f5f9" to "#94a3b8", while Window, absent from kDisabled,
  // stays "#0f172a".
  for (const Roles& r : kDisabled)
    palette.setColor(QPalette::Disabled, r.role, QColor(QLatin1String(dark ? r.dark : r.light)));
  return palette;
}

void PrepareColorScheme(ColorScheme scheme) {
  // Set before the palette, because the change of palette makes widgets redraw and their icons
  // read g_current.
  g_current = scheme;
  QApplication::setPalette(SchemePalette(scheme));
}

const char* MainWindowStyleSheet() {
  return g_current == ColorScheme::kDark ? "dark" : "light";
}

// The order matters: the style sheet's name and the pictures in labels both depend on g_current,
// which the first call sets.
void ApplyColorScheme(ColorScheme scheme, QWidget& main_window) {
  PrepareColorScheme(scheme);
  ApplyStyleSheet(main_window, MainWindowStyleSheet());
  // Icons draw themselves anew with the palette; pictures in labels are made again.
  for (QWidget* widget : QApplication::allWidgets()) {
    // allWidgets() includes hidden widgets and those of other windows. The property marks the
    // labels filled by SetSchemePicture(); other labels are left alone.
    auto* label = qobject_cast<QLabel*>(widget);
    if (label != nullptr && label->property(kPictureProperty).isValid()) ShowPicture(*label);
  }
}

void FollowColorScheme(const DesktopColorScheme& desktop, QWidget& main_window) {
  if (desktop.Current() != g_current) ApplyColorScheme(desktop.Current(), main_window);
  // With the window as context, the connection ends when the window is destroyed, so the captured
  // reference is not used after that.
  QObject::connect(&desktop, &DesktopColorScheme::Changed, &main_window,
                   [&main_window](ColorScheme scheme) { ApplyColorScheme(scheme, main_window); });
}

ColorScheme CurrentColorScheme() {
  return g_current;
}

QIcon SchemeIcon(const QString& resource) {
  return QIcon(new SchemeIconEngine(resource));
}

// The property and the size come first, since ShowPicture() reads both. A second call on the same
// label replaces its picture.
void SetSchemePicture(QLabel& label, const QString& resource, int side) {
  label.setProperty(kPictureProperty, resource);
  label.setFixedSize(side, side);
  ShowPicture(label);
}

}  // namespace korvel::app
