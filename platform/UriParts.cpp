// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/UriParts.h"

#include <gio/gio.h>

#include <memory>

namespace korvel {
namespace {

// Splits a URI with GLib, passing each string it allocates through Take, which copies and frees
// it, and turns a GLib error into a UriProblem.
struct GFreeDeleter {
  void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

std::string Take(gchar* text) {
  // Owned before the copy, so the text is freed even if std::string throws; a null, which GLib
  // gives for an absent part, becomes empty.
  const GText owned(text);
  return owned ? std::string(owned.get()) : std::string();
}

}  // namespace

std::optional<UriParts> SplitUri(std::string_view text, UriProblem& problem) {
  problem = UriProblem::kNone;
  // GLib needs a terminating null, which a string_view does not promise.
  const std::string copy(text);
  gchar* scheme = nullptr;
  gchar* user = nullptr;
  gchar* password = nullptr;
  gchar* host = nullptr;
  gint port = -1;
  GError* error = nullptr;
  // Without G_URI_FLAGS_ENCODED the user, the password and the host come percent-decoded.
  if (!g_uri_split_with_user(copy.c_str(), G_URI_FLAGS_HAS_PASSWORD, &scheme, &user, &password,
                             nullptr, &host, &port, nullptr, nullptr, nullptr, &error)) {
    // Error codes mean something only within their domain, so that is checked first. A port of
    // 99999 gives kPort.
    problem = error->domain != G_URI_ERROR          ? UriProblem::kSyntax
              : error->code == G_URI_ERROR_BAD_PORT ? UriProblem::kPort
              : error->code == G_URI_ERROR_BAD_HOST ? UriProblem::kHost
                                                    : UriProblem::kSyntax;
    g_error_free(error);
    return std::nullopt;
  }
  UriParts parts;
  parts.scheme = Take(scheme);
  parts.user = Take(user);
  parts.password = Take(password);
  parts.host = Take(host);
  parts.port = port;
  return parts;
}

}  // namespace korvel
