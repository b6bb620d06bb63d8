// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Bringing a window in front when another start of the program asks for it. X11 lets a program
// raise and focus its own window. Wayland lets it only with a token of the compositor's
// xdg-activation protocol, which the launcher of the new start hands to it
// (XDG_ACTIVATION_TOKEN); a compositor without the protocol (weston) lets no window come
// forward by itself.

#include <QString>
#include <functional>

class QWidget;

namespace korvel::app {

// How long the window may take to become the active one.
inline constexpr int kActivationWaitMs = 1000;

// Whether `token` can be a launcher's activation token: printable ASCII without spaces, as
// compositors make them, and not longer than any of them.
bool IsActivationToken(const QString& token);

// Shows `window` in front and asks for the focus, with `activation_token` (empty: none) where
// the platform needs one. `not_brought` runs when the window is still not active
// kActivationWaitMs later, because the desktop did not let it come forward.
void BringForward(QWidget& window, const QString& activation_token,
                  std::function<void()> not_brought);

}  // namespace korvel::app
