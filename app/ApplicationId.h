// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The window's reverse-DNS application id: the name of its desktop entry (without ".desktop"),
// of its icon in the icon theme and of its AppStream component (data/). Desktops match the
// window, its notices and its entry through it.

namespace korvel::app {

inline constexpr char kApplicationId[] = "fr.ostrana.KorvelDevice";

}  // namespace korvel::app
