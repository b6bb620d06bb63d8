#pragma once
// A home of the test's own for as long as it lives: HOME and XDG_CONFIG_HOME point into it,
// and are put back as they were afterwards.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korvel::test {

class ScopedHome {
 public:
  explicit ScopedHome(const std::filesystem::path& home);
  ~ScopedHome();
  ScopedHome(const ScopedHome&) = delete;
  ScopedHome& operator=(const ScopedHome&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace korvel::test
