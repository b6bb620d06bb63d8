// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The text of a network failure as the user reads it: in French for the failures a user meets
// (refused, reset, closed, timed out, unknown host), the system's own text for the rest.

#include <boost/system/error_code.hpp>
#include <string>

namespace korvel {

std::string NetworkErrorText(const boost::system::error_code& error);

}  // namespace korvel
