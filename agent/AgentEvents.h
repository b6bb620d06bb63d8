#pragma once
// The headless agent's report: every event of the device client as one plain line.

#include <ostream>

#include "device/UWebSocketOstrana.h"

namespace korvel {

// Binds the client's events so that each writes one line to `out`. Texts that could carry the
// password are never written: the client's messages (the login call among them) are not shown.
void ReportClientEvents(TWebSocketClientOstrana& client, std::ostream& out);

}  // namespace korvel
