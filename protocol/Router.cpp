#include "protocol/Router.h"

namespace korvel {

void Router::Register(std::string name, Route route) {
  routes_.insert_or_assign(std::move(name), std::move(route));
}

const Route* Router::Find(std::string_view name) const {
  const auto route = routes_.find(name);
  return route == routes_.end() ? nullptr : &route->second;
}

}  // namespace korvel
