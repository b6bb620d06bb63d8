// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// What several benchmarks share: the process's memory and CPU figures and the files of a transfer.

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <string>

#include "platform/AsioMainThread.h"

namespace korvel::bench {

// Seconds on the monotonic clock.
inline double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Runs `work` on `main_thread` (running on another thread) and waits until it is done.
template <typename Work>
void RunOnMain(AsioMainThread& main_thread, Work work) {
  std::promise<void> done;
  main_thread.Post([&] {
    work();
    done.set_value();
  });
  done.get_future().wait();
}

// A size field of /proc/self/status ("VmRSS", "VmHWM") in KiB; -1 when it cannot be read.
inline long StatusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(field) + ":";
  while (std::getline(status, line)) {
    if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
  }
  return -1;
}

// Makes the peak resident size (VmHWM) start again from the current one.
inline bool ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  return static_cast<bool>(clear.flush());
}

// CPU time (user and system) of this process's threads so far, in seconds.
inline double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// "ok" for an answer that reports success, else the start of the answer.
inline std::string CallOutcome(const std::string& answer) {
  return answer.find(R"("success":true)") != std::string::npos ? "ok"
                                                               : "FAILED: " + answer.substr(0, 200);
}

// A home of the benchmark's own in `parent`, with a Documents folder: HOME, XDG_CONFIG_HOME
// and XDG_DATA_HOME (the trash) point into it, set before GIO first reads them (it keeps them for
// the life of the process). Removed with everything in it at the end.
struct ScratchHome {
  std::filesystem::path root;
  std::filesystem::path documents;
  explicit ScratchHome(const std::filesystem::path& parent) {
    std::string pattern = (parent / "korvel-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    root = pattern;
    documents = root / "Documents";
    std::filesystem::create_directories(documents);
    std::filesystem::create_directories(root / ".config");
    setenv("HOME", root.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root / ".local" / "share").c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;
};

// The files of the transfer benchmarks in a Documents folder: big.bin of `mib` MiB, a one-byte
// target.bin to overwrite, and a folder "many" of `entries` empty files.
inline void MakeTransferFiles(const std::filesystem::path& documents, std::uint64_t mib,
                              int entries) {
  std::filesystem::create_directories(documents / "many");
  {
    std::string block(1 << 20, '\0');
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
    std::ofstream big(documents / "big.bin", std::ios::binary);
    for (std::uint64_t i = 0; i < mib; ++i) big.write(block.data(), block.size());
  }
  std::ofstream(documents / "target.bin") << "x";
  for (int i = 0; i < entries; ++i)
    std::ofstream(documents / "many" / ("fichier-" + std::to_string(i) + ".txt"));
}

}  // namespace korvel::bench
