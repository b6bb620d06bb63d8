// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// The development gateway: a TLS WebSocket server on loopback that speaks the device protocol
// as the service's gateway does. It answers `device.login` from its accounts, lets its driver
// call a logged-in device and read the answers, and has hooks to make a connection fail in
// the ways a real gateway or network can. Plain HTTPS requests on the same port go to the
// development account service (AccountService.h), by their Host. Tests and benchmarks run it
// in-process; the program korvel-gateway runs it for people.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::gateway {

// A `device.login` call as received.
struct LoginRequest {
  std::string login;
  std::string password;
  std::string uid;
  std::string name;
  std::string text;  // the whole message
};

// Decides the answer to a login: the JSON text of its `results` member, an empty text for an
// answer without `results`, or nothing for no answer at all.
using LoginResponder = std::function<std::optional<std::string>(const LoginRequest&)>;

// Receives an answer in pieces as it arrives, on the gateway's thread.
class AnswerSink {
 public:
  virtual ~AnswerSink() = default;
  // The next part of the answer's text, in order; valid during the call only.
  virtual void Piece(std::string_view piece) = 0;
  // Called once at the end: `complete` is false when the link closed before the answer ended.
  virtual void End(bool complete) = 0;
};

// The params of a call that carry a local file's content in base64, as inside a JSON string:
// the text `before` ({"file":"a.bin","content":"), the base64 of `file`, then `after` ("}).
struct FileParams {
  std::string before;
  std::filesystem::path file;
  std::string after;
};

// One device connection as the gateway sees it. Thread-safe; it may outlive the connection
// (its operations then do nothing), not the gateway.
class DeviceLink {
 public:
  virtual ~DeviceLink() = default;

  // Sends the call `name` with the given `params` JSON text (none when empty), numbered by the
  // gateway; the future gets the device's answer text, or an error if the link closes first.
  virtual std::shared_future<std::string> Call(const std::string& name,
                                               const std::string& params_json = {}) = 0;
  // Sends the call and hands its answer text to `on_answer` on the gateway's thread, or
  // nothing when the link closes first; for drivers that chain calls without waiting.
  virtual void CallThen(const std::string& name, const std::string& params_json,
                        std::function<void(std::optional<std::string> answer)> on_answer) = 0;
  // Sends the call and hands its answer to `sink` as it arrives, never holding it whole: a
  // transfer of gigabytes then costs the gateway no memory. An answer that starts as the device
  // writes it ({"callId":N,"answer":...) is streamed from its first bytes on; any other answer
  // to the call is handed over whole, as one piece.
  virtual void CallStreamed(const std::string& name, const std::string& params_json,
                            std::shared_ptr<AnswerSink> sink) = 0;
  // The same for params that carry a file's content: the file is read as the call goes out,
  // never held whole, and the call takes the frames its whole text would. Throws
  // std::runtime_error when the file cannot be read.
  virtual void CallStreamedWithFile(const std::string& name, const FileParams& params,
                                    std::shared_ptr<AnswerSink> sink) = 0;
  // The same, waiting for the answer; throws std::runtime_error when none comes in time.
  std::string CallAndWait(const std::string& name, const std::string& params_json,
                          std::chrono::milliseconds timeout = std::chrono::seconds(20));

  // Sends any text, or any bytes as a binary message.
  virtual void SendText(std::string text) = 0;
  virtual void SendBinary(std::string data) = 0;
  // Writes bytes as they are inside the TLS stream, outside any WebSocket frame.
  virtual void SendRawBytes(std::string bytes) = 0;
  // Closes in order with the given close code, after what was queued before.
  virtual void Close(std::uint16_t code = 1000) = 0;
  // Cuts the TCP connection: no close frame, no TLS shutdown.
  virtual void Drop() = 0;

  virtual bool Connected() const = 0;
  // The login the device used (empty before its login).
  virtual std::string Login() const = 0;
  // Texts from the device other than its login and the answers to Call, in order.
  virtual std::size_t ReceivedCount() const = 0;
  virtual std::string Received(std::size_t index) const = 0;
  virtual bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const = 0;
  virtual bool WaitForClosed(std::chrono::milliseconds timeout) const = 0;
};

class DevGateway {
 public:
  struct Options {
    std::string address = "127.0.0.1";
    std::uint16_t port = 0;  // 0: any free port, see Port()
    std::filesystem::path certificate_file;
    std::filesystem::path key_file;
    std::string origin = "korvel_device";  // handshakes with another Origin get HTTP 403
    // Outgoing messages go out in frames of this many bytes; 0 sends each as one frame.
    std::size_t fragment_size = 0;
    // The account service's domain; empty: kDevelopmentDomain and the port, see ServiceDomain().
    std::string service_domain;
    // A DER OCSP response stapled to the certificate for every client that asks; none when
    // empty.
    std::filesystem::path ocsp_response_file;
  };

  // Listens and serves on a thread of its own from here on; throws when it cannot listen or
  // load its certificate.
  explicit DevGateway(Options options);
  ~DevGateway();
  DevGateway(const DevGateway&) = delete;
  DevGateway& operator=(const DevGateway&) = delete;

  std::uint16_t Port() const;
  // The domain of the account service's hosts "account-application." and "www.":
  // "korvel.localhost:<port>" unless the options name another. Every *.localhost name leads
  // to loopback, and the port rides in the domain into the product's addresses.
  std::string ServiceDomain() const;

  void SetAccount(const std::string& login, const std::string& password);
  // Reads accounts from a JSON object of login: password pairs.
  void LoadAccounts(const std::filesystem::path& file);

  // Hooks. Refuse every WebSocket handshake with HTTP 403 while set.
  void SetRefuseHandshake(bool refuse);
  // Stops reading from every device while set, even in the middle of a message, so that what
  // they send piles up in the network and in the devices.
  void SetReadingPaused(bool paused);
  // Answers logins with the responder instead of the accounts; empty restores the accounts.
  void SetLoginResponder(LoginResponder responder);
  // Receives a line for each connection, login and closing; empty by default.
  void SetLog(std::function<void(const std::string&)> log);

  // The device that logged in last, while it is connected; waits up to `timeout` for one.
  std::shared_ptr<DeviceLink> WaitForDevice(
      std::chrono::milliseconds timeout = std::chrono::seconds(20));
  // Waits until `count` logins have been accepted since the start.
  bool WaitForLogins(std::size_t count,
                     std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
  std::size_t AcceptedLogins() const;
  // Every `device.login` text received, in order.
  std::vector<std::string> LoginTexts() const;
  // TCP connections accepted, and WebSocket handshakes accepted, since the start.
  std::size_t Connections() const;
  std::size_t Handshakes() const;
  bool WaitForHandshakes(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace korvel::gateway
