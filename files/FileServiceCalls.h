#pragma once
// The remote file service: the thirteen filesystem.* calls, run on the dispatcher's worker.

#include "protocol/Router.h"

namespace korvel::files {

void RegisterCalls(Router& router);

}  // namespace korvel::files
