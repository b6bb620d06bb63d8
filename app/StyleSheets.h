// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The program's looks, as named style sheets ("style books") in the program's resources.
// Widgets take a named part of a style through their "styleLookup" property.

#include <QWidget>

namespace korvel::app {

// Applies the style sheet `name` (a file styles/<name>.qss in the resources) to `widget` and
// everything inside it.
void ApplyStyleSheet(QWidget& widget, const char* name);

// Gives `widget` the named part of the style, e.g. "detailstoolbutton".
void SetStyleLookup(QWidget& widget, const char* lookup);

// Sets the dynamic property `name` that the style sheets select on (a state, as
// [statusState="connected"]) and restyles `widget` when it changes.
void SetStyleProperty(QWidget& widget, const char* name, const char* value);

}  // namespace korvel::app
