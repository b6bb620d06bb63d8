// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The parts of an absolute URI (RFC 3986), as GLib's GUri reads them: the scheme in lower case,
// the user and the password percent-decoded, the host without the brackets of an IPv6 address
// and a non-ASCII name in its ASCII (IDNA) form.

#include <optional>
#include <string>
#include <string_view>

namespace korvel {

struct UriParts {
  std::string scheme;
  std::string user;      // empty when absent
  std::string password;  // empty when absent
  std::string host;
  int port = -1;  // -1 when absent
};

// Why a text is no URI.
enum class UriProblem { kNone, kSyntax, kPort, kHost };

// The parts of `text`; nothing when it cannot be read, with the reason in `problem`. A text
// without a scheme (no "://") has none: its parts are empty.
std::optional<UriParts> SplitUri(std::string_view text, UriProblem& problem);

}  // namespace korvel
