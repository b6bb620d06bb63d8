// Reconnection after the system resumes from sleep: a link that was up before the sleep has
// often died without a close, and TCP would take a while to notice.

#include "device/UWebSocketOstrana.h"

namespace korvel {

void TWebSocketClientOstrana::ReconnectAfterSleep(const std::string& bus_address) {
  sleep_monitor_.reset();
  sleep_monitor_ = std::make_unique<SleepMonitor>(
      main_thread_, [this] { ResumedFromSleep(); }, bus_address);
}

void TWebSocketClientOstrana::ResumedFromSleep() {
  if (state_ != TConnectionState::csConnected) return;
  // The close is reported as any close by the owner (atDisconnected, OnDisconnect); the new
  // attempt then stops the countdown that the close may have started.
  SetWSCActive(false);
  SetWSCActive(true);
}

}  // namespace korvel
