// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#include "DeviceProcess.h"

#include <fstream>
#include <sstream>

#include "AppEnvironment.h"
#include "config/Settings.h"
#include "gateway/Certificates.h"
#include "platform/DataDirectory.h"

namespace korvel::test {
namespace {

// A file that can't be opened gives an empty string, not an error.
std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// ASSERT_TRUE returns from this function only, so a caller carries on after a failure unless it
// checks for one.
void WriteGatewayAccountSettings() {
  ASSERT_TRUE(ForceDirectories(DataDirectory()));
  Settings options;
  options.login = TestGateway::kLogin;
  options.password = TestGateway::kPassword;
  options.device_name = "Poste de test";
  SaveSettings(DataDirectory(), options);
}

// The gateway is only read here and no reference to it is kept. It must already have its port,
// which is copied into the child's environment.
DeviceProcess::DeviceProcess(TestGateway& gateway, std::filesystem::path error_file,
                             const QProcessEnvironment& changes)
    : error_file_(std::move(error_file)) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("KORVEL_GATEWAY"),
                     QStringLiteral("localhost:%1").arg(gateway.Port()));
  environment.insert(QStringLiteral("KORVEL_SERVICE_DOMAIN"),
                     QString::fromStdString(gateway->ServiceDomain()));
  environment.insert(
      QStringLiteral("KORVEL_DEV_CERT_PIN"),
      QString::fromStdString(gateway::PublicKeyPinSha256(FileText(TestPKI::Get().server_cert))));
  // Applied last, so `changes` wins even over the variables set above: an empty KORVEL_GATEWAY
  // takes that variable out again.
  for (const QString& name : changes.keys()) {
    if (changes.value(name).isEmpty())
      environment.remove(name);
    else
      environment.insert(name, changes.value(name));
  }
  process_.setProcessEnvironment(environment);
  process_.setStandardOutputFile(QProcess::nullDevice());
  process_.setStandardErrorFile(QString::fromStdString(error_file_.string()));
}

DeviceProcess::~DeviceProcess() {
  Stop();
}

bool DeviceProcess::Start() {
  process_.start(QStringLiteral(KORVEL_DEVICE), {});
  return process_.waitForStarted(10000);
}

// A timeout and a crash both give -1; Running() tells them apart, as it is still true after a
// timeout.
int DeviceProcess::WaitForExit(int timeout_ms) {
  if (!WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout_ms)) return -1;
  return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

// Asks first and kills after 10 seconds without an end. The last wait lets a killed process
// finish, and returns at once if it already has. A second call does nothing, so the destructor can
// follow an explicit Stop().
void DeviceProcess::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  if (!process_.waitForFinished(10000)) process_.kill();
  process_.waitForFinished(5000);
}

// The file is read afresh on each call, so during a run this gives what has been written so far.
std::string DeviceProcess::Errors() const {
  return FileText(error_file_);
}

}  // namespace korvel::test
