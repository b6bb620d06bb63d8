// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's look in each colour scheme: the palette of the whole application, the main
// window's style sheet (styles/light.qss, styles/dark.qss) and the icons, drawn in colours that
// read on the scheme's backgrounds.

#include <QIcon>
#include <QPalette>
#include <QString>

#include "app/ColorScheme.h"

class QLabel;
class QWidget;

namespace korvel::app {

// The palette of `scheme`: every window, dialog and menu of the program draws with it.
QPalette SchemePalette(ColorScheme scheme);

// Puts `scheme` in force at once: the application's palette, the main window's style sheet and
// the icons. Open dialogs and menus change with the rest.
void ApplyColorScheme(ColorScheme scheme, QWidget& main_window);

// Puts `scheme`'s palette in force before the main window is made, which then sets the style
// sheet of the scheme in force once (MainWindowStyleSheet): polishing every widget again costs
// the start tens of milliseconds.
void PrepareColorScheme(ColorScheme scheme);

// Puts the scheme of the desktop in force now, unless it already is, and at each of its changes.
void FollowColorScheme(const DesktopColorScheme& desktop, QWidget& main_window);

// The scheme in force (light until PrepareColorScheme or ApplyColorScheme).
ColorScheme CurrentColorScheme();

// The name of the main window's style sheet for the scheme in force.
const char* MainWindowStyleSheet();

// The icon of the SVG `resource`, drawn in the colours of the scheme in force whenever it is
// drawn: its slate greys turn light on dark backgrounds.
QIcon SchemeIcon(const QString& resource);

// Shows the SVG `resource` in `label` as a `side` × `side` picture that follows the scheme.
void SetSchemePicture(QLabel& label, const QString& resource, int side);

}  // namespace korvel::app
