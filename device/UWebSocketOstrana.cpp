#include "device/UWebSocketOstrana.h"

namespace korvel {

TWebSocketClientOstrana::TWebSocketClientOstrana(IMainThread& main_thread,
                                                 std::unique_ptr<IWebSocketTransport> transport)
    : FMainThread(main_thread), FWSC(std::move(transport)) {
  RegisterFileServiceRoutes();
}

TWebSocketClientOstrana::~TWebSocketClientOstrana() {
  // The pending calls go first: callbacks still waiting are released without being invoked.
  FCallList.clear();
  FWSC.reset();
}

}  // namespace korvel
