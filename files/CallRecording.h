// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The frame that records a file-service call: it runs the call, and hands its record to the
// recorder with the outcome the dispatcher will answer. A result written while the answer is
// built (a file's content) is recorded once it is written, with the failure that may cut it.

#include <functional>
#include <memory>

#include "files/CallRecorder.h"
#include "protocol/Router.h"

namespace korvel::files {

// Which bytes a call's record counts.
enum class CountedBytes { kNone, kRead, kWritten };

CallResult RunRecorded(const CallRequest& call, CountedBytes counted,
                       const std::shared_ptr<CallRecorder>& recorder,
                       const std::function<CallResult()>& run);

}  // namespace korvel::files
