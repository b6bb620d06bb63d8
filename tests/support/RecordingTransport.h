// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A transport that keeps a copy of every text the client sends, for tests of the envelope. It
// never connects.

#include <memory>
#include <string>
#include <vector>

#include "protocol/TextSinkTransport.h"

namespace korvel::test {

inline std::unique_ptr<IWebSocketTransport> RecordingTransport(std::vector<std::string>& sent) {
  return std::make_unique<TextSinkTransport>(
      [&sent](std::shared_ptr<const std::string> text) { sent.push_back(*text); });
}

}  // namespace korvel::test
