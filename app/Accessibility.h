// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What assistive technologies (a screen reader, through AT-SPI on Linux) learn of the windows
// beyond what Qt's widgets tell them by themselves. Qt 6.4 gives plain QWidget windows the role
// of a filler, reads a line edit's prompt as its description and has no menu role for a list:
// the interfaces installed here give the right roles and states instead.

#include <QAccessible>

class QAbstractButton;
class QListWidget;
class QWidget;

namespace korvel::app {

// Installs the program's accessible interfaces, once per process (after the QApplication and
// before the first window is made):
//  - the program's own windows are frames named by their caption;
//  - a label styled as a heading (style lookup "heading") is a heading;
//  - a line edit's prompt is no description (Qt 6.4 has no other way to give it to AT-SPI, so
//    it is left to the eye: the edit's name says what to type);
//  - a list made a menu by SetUpAccessibleMenu is a menu of menu items, and its button says
//    whether it is expanded;
//  - a plain widget given a role by SetAccessibleRole has that role.
void InstallAccessibleInterfaces();

// Makes the interface of `object` anew at its next use, so that it follows properties set
// since it was made (Qt makes a widget's interface at its first report of a change, often in
// its constructor, before its style lookup is set).
void RefreshAccessibleInterface(QObject& object);

// Makes `list` the menu that `button` opens and closes by showing and hiding it.
void SetUpAccessibleMenu(QAbstractButton& button, QListWidget& list);

// Gives `widget`, a plain QWidget, the role `role`.
void SetAccessibleRole(QWidget& widget, QAccessible::Role role);

// Has screen readers read `notice` out now: a widget with the Notification role tells them
// that it shows (AT-SPI's object:state-changed:showing), and Orca speaks a notification that
// shows, with the labels inside it. Nothing happens while its window is hidden.
void Announce(QWidget& notice);

}  // namespace korvel::app
