#include "app/GatewayEndpoint.h"

#include <charconv>

namespace korvel::app {
namespace {

constexpr std::int32_t kGatewayPort = 22020;
constexpr char kOrigin[] = "korvel_device";
constexpr std::int32_t kReconnectDelayMs = 5000;

}  // namespace

std::optional<GatewayEndpoint> ResolveGatewayEndpoint(const char* override_value) {
  GatewayEndpoint endpoint{KORVEL_GATEWAY_HOST, kGatewayPort, kOrigin, kReconnectDelayMs, false};
  if (override_value == nullptr || override_value[0] == '\0') return endpoint;

  const std::string value = override_value;
  const auto colon = value.rfind(':');
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  std::int32_t port = 0;
  const char* first = value.data() + colon + 1;
  const char* last = value.data() + value.size();
  const auto [end, error] = std::from_chars(first, last, port);
  if (error != std::errc{} || end != last || first == last || port < 1 || port > 65535)
    return std::nullopt;
  endpoint.host = value.substr(0, colon);
  // An IPv6 address is written in brackets, as in [::1]:22020.
  if (endpoint.host.size() > 2 && endpoint.host.front() == '[' && endpoint.host.back() == ']')
    endpoint.host = endpoint.host.substr(1, endpoint.host.size() - 2);
  endpoint.port = port;
  endpoint.overridden = true;
  return endpoint;
}

}  // namespace korvel::app
