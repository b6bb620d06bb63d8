// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Texts of the account service's web pages: HTML escaping, and the parts of a request target
// (path and query) with percent-encoding both ways.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvel::gateway {

constexpr bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The text with & < > " ' written as character references, safe in element content and in
// quoted attribute values.
std::string HtmlEscape(std::string_view text);

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as %XX: a query
// value or a path segment.
std::string PercentEncode(std::string_view text);
// %XX as its byte and, in a query, "+" as a space; a "%" not followed by two hexadecimal
// digits stands for itself.
std::string PercentDecode(std::string_view text, bool plus_is_space);

struct RequestTarget {
  std::string path;  // decoded
  bool has_query = false;
  std::vector<std::pair<std::string, std::string>> query;  // decoded, in order

  // The first value of `name`, if the query has one.
  std::optional<std::string> Value(std::string_view name) const;
};

// The path and the query of an origin-form request target ("/path?a=1&b=2"); a fragment,
// which browsers never send, is cut off.
RequestTarget ParseTarget(std::string_view target);

}  // namespace korvel::gateway
