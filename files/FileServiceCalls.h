// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The remote file service: the thirteen filesystem.* calls, run on the dispatcher's worker.

#include <memory>

#include "files/CallRecorder.h"
#include "files/RemoteDeletions.h"
#include "files/SharingRules.h"
#include "protocol/Router.h"

namespace korvel::files {

// The deleting calls follow `deletions`, and every call `sharing`; both live as long as the
// routes. Each call is told to `recorder` when there is one.
void RegisterCalls(Router& router, std::shared_ptr<const RemoteDeletions> deletions,
                   std::shared_ptr<SharingRules> sharing,
                   std::shared_ptr<CallRecorder> recorder = nullptr);

}  // namespace korvel::files
