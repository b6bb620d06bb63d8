// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/SystemIdentity.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <fstream>
#include <sstream>

namespace korvel {
namespace {

// Turns raw system texts into the computer's name, product name, kernel numbers and word size. The
// functions without arguments fetch a text from gethostname, uname or an os-release file, then
// pass it to a parser that works on the text alone. A failed fetch ends in a default value, not an
// error.
constexpr std::size_t kComputerNameMax = 15;

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Undoes the shell-style quoting of an os-release value: "..." or '...', with \ escapes inside
// double quotes.
std::string Unquote(std::string_view value) {
  // Goes first, so that a closing quote is the last character even when blanks or a CR follow it.
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
    value.remove_suffix(1);
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return std::string(value.substr(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return std::string(value);
  value = value.substr(1, value.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // The backslash is dropped and the next character kept as it is: a\"b gives a"b. A backslash
    // at the very end stays.
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out += value[i];
  }
  return out;
}

}  // namespace

std::string ShortComputerName(std::string_view host_name) {
  // Without a dot, find gives npos and the whole name is kept. "workstation-lab-07.local" loses
  // ".local", then is cut to the 15 bytes "workstation-lab".
  host_name = host_name.substr(0, host_name.find('.'));
  return std::string(host_name.substr(0, kComputerNameMax));
}

std::string PrettyNameOfOSRelease(std::string_view os_release) {
  constexpr std::string_view kKey = "PRETTY_NAME=";
  while (!os_release.empty()) {
    const auto eol = os_release.find('\n');
    std::string_view line = os_release.substr(0, eol);
    os_release = eol == std::string_view::npos ? std::string_view() : os_release.substr(eol + 1);
    if (line.substr(0, kKey.size()) == kKey) {
      std::string value = Unquote(line.substr(kKey.size()));
      // An empty value does not count: the search goes on to later lines.
      if (!value.empty()) return value;
    }
  }
  return "Linux";
}

KernelVersion ParseKernelRelease(std::string_view release) {
  // "6.1.0-18-amd64": the numbers before the first character that is neither digit nor dot.
  std::array<int, 3> numbers{};
  const char* p = release.data();
  const char* end = release.data() + release.size();
  for (int& n : numbers) {
    // Numbers not reached stay 0: "5.15-rc2" stops at '-' and gives 5, 15, 0. A failed from_chars
    // leaves n alone too.
    const auto [next, ec] = std::from_chars(p, end, n);
    if (ec != std::errc()) break;
    p = next;
    if (p == end || *p != '.') break;
    ++p;
  }
  return {numbers[0], numbers[1], numbers[2]};
}

bool ArchitectureIs64Bit(std::string_view machine) {
  for (std::string_view arch : {"x86_64", "aarch64", "arm64", "ppc64", "ppc64le", "s390x",
                                "riscv64", "loongarch64", "mips64", "sparc64", "alpha", "ia64"}) {
    if (machine == arch) return true;
  }
  return false;
}

std::string ComputerName() {
  std::array<char, 256> buffer{};
  // One byte is held back and stays zero, since gethostname may not terminate a name it cuts.
  if (gethostname(buffer.data(), buffer.size() - 1) != 0) return {};
  return ShortComputerName(buffer.data());
}

std::string OSProductName() {
  std::string text = ReadFile("/etc/os-release");
  if (text.empty()) text = ReadFile("/usr/lib/os-release");
  return PrettyNameOfOSRelease(text);
}

KernelVersion RunningKernelVersion() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return ParseKernelRelease(names.release);
}

bool NativeArchitectureIs64Bit() {
  utsname names{};
  // Pointer size tells only about this build, so it serves just when uname fails.
  if (uname(&names) != 0) return sizeof(void*) == 8;
  return ArchitectureIs64Bit(names.machine);
}

}  // namespace korvel
