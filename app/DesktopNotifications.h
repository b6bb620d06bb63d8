#pragma once
// The desktop notification centre: the freedesktop notification service on the session bus.

#include <QString>

namespace korvel::app {

class DesktopNotifications {
 public:
  // The well-known bus name of the service.
  static constexpr char kServiceName[] = "org.freedesktop.Notifications";

  // Whether notifications can be made: a session bus is reachable and the service runs on it
  // or can be started by it.
  bool Available() const;
};

}  // namespace korvel::app
