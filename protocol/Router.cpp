// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "protocol/Router.h"

namespace korvel {

// Registering a name again replaces its earlier route.
void Router::Register(std::string name, Route route) {
  routes_.insert_or_assign(std::move(name), std::move(route));
}

const Route* Router::Find(std::string_view name) const {
  // The map's std::less<> compares the string_view directly, without building a std::string.
  const auto route = routes_.find(name);
  return route == routes_.end() ? nullptr : &route->second;
}

std::unique_ptr<FileBeside> Router::OpenContent(const JSONValue& message) const {
  const JSONValue* call = message.Find("call");
  const Route* route = call != nullptr && call->IsString() ? Find(call->Text()) : nullptr;
  // A missing, non-text or unregistered call also gives null here, and `params` may be null for
  // the route's function.
  if (route == nullptr || !route->open_content) return nullptr;
  return route->open_content(message.Find("params"));
}

}  // namespace korvel
