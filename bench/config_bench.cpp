// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Loading and saving conf.ini in a temporary home: the whole path, key file and disk flushes
// included, and the in-memory INI work alone.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "config/IniFile.h"
#include "config/Settings.h"
#include "platform/DataDirectory.h"

namespace {

std::string gDataDir;

korvel::Settings Sample() {
  korvel::Settings options;
  options.login = "ann@example.org";
  options.password = "a fairly long password, 32 chars";
  options.device_name = "Bureau d'Anne";
  options.notify_on_disconnect_sound = false;
  return options;
}

void BM_LoadOptions(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(korvel::LoadSettings(gDataDir));
}
BENCHMARK(BM_LoadOptions)->Unit(benchmark::kMicrosecond);

void BM_SaveOptions(benchmark::State& state) {
  korvel::Settings options = Sample();
  for (auto _ : state) korvel::SaveSettings(gDataDir, options);
}
BENCHMARK(BM_SaveOptions)->Unit(benchmark::kMicrosecond);

// Parsing the saved file, rewriting its ten keys and producing its bytes, without the disk.
void BM_IniRewriteInMemory(benchmark::State& state) {
  const std::string bytes = korvel::IniFile::LoadFromFile(gDataDir + "conf.ini").ToBytes();
  for (auto _ : state) {
    korvel::IniFile ini(bytes);
    for (const char* key :
         {"login", "password", "guid", "devicename", "NotifOnConnect", "NotifOnConnectSound",
          "NotifOnDisconnect", "NotifOnDisconnectSound", "NotifOnSMSSend", "NotifOnSMSSendSound"})
      ini.WriteString("parametres", key, ini.ReadString("parametres", key, ""));
    benchmark::DoNotOptimize(ini.ToBytes());
  }
}
BENCHMARK(BM_IniRewriteInMemory)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string root = (std::filesystem::temp_directory_path() / "korvel-bench-XXXXXX").string();
  if (::mkdtemp(root.data()) == nullptr) return 1;
  ::setenv("HOME", root.c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  gDataDir = korvel::DataDirectory();
  korvel::ForceDirectories(gDataDir);
  korvel::Settings options = Sample();
  korvel::SaveSettings(gDataDir, options);

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(root);
  return 0;
}
