// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The keys a keyboard user expects of the windows beyond what Qt's widgets do by themselves.

class QWidget;

namespace korvel::app {

// Enter and Return press the focused button, switch or tool button as Space does, in the
// program's windows; a dialog's push buttons keep their own rule (Enter presses the default
// button). Installed once per process, after the QApplication is made.
void InstallKeyboardRules();

// Escape and the desktop's key for closing (Ctrl+W) close `window`.
void CloseOnEscapeAndCtrlW(QWidget& window);

}  // namespace korvel::app
