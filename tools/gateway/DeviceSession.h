// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A device's link to the gateway (DeviceLink) apart from its stream: the calls it is sent, the
// sorting of what it sends into messages and streamed answers, its `device.login`, and what
// the gateway's driver may ask of it. The class in DeviceConnection.cpp that holds the TLS
// WebSocket stream derives from it to read, write and close; no Beast here, so that the files
// including this compile fast.

#include <array>
#include <boost/asio/buffer.hpp>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/AccountService.h"
#include "gateway/DevGateway.h"
#include "gateway/DeviceCalls.h"
#include "gateway/FileCallFrames.h"
#include "protocol/IncomingMessage.h"

namespace korvel {
class JSONValue;
}

namespace korvel::gateway {

class DeviceSession : public DeviceLink, public std::enable_shared_from_this<DeviceSession> {
 public:
  explicit DeviceSession(DevGateway::Impl& gateway) : gw_(gateway) {}

  std::shared_future<std::string> Call(const std::string& name,
                                       const std::string& params_json) override;
  void CallThen(const std::string& name, const std::string& params_json,
                std::function<void(std::optional<std::string>)> on_answer) override;
  void CallStreamed(const std::string& name, const std::string& params_json,
                    std::shared_ptr<AnswerSink> sink) override;
  void CallStreamedWithFile(const std::string& name, const FileParams& params,
                            std::shared_ptr<AnswerSink> sink) override;

  bool Connected() const override;
  // Connected(), for a caller that holds the gateway's mutex.
  bool OpenLocked() const { return open_; }
  std::string Login() const override;
  // The device as the account service shows it, for a caller that holds the gateway's mutex:
  // nothing unless it is open and logged in under `login`.
  std::optional<ConnectedDevice> DeviceOfLocked(const std::string& login);
  std::size_t ReceivedCount() const override;
  std::string Received(std::size_t index) const override;
  bool WaitForReceived(std::size_t count, std::chrono::milliseconds timeout) const override;
  bool WaitForClosed(std::chrono::milliseconds timeout) const override;

 protected:
  enum class Kind { kText, kBinary, kRaw };

  // Sends `data` as a WebSocket message of that kind, or as raw bytes, after what is queued.
  virtual void Queue(std::string data, Kind kind) = 0;
  // Sends the frames of a call made as they go out, after what is queued.
  virtual void QueueFrames(std::shared_ptr<FileCallFrames> frames) = 0;
  // Closes the socket once the link has ended.
  virtual void CloseSocket() = 0;

  // The WebSocket handshake is done: the link is open.
  void Opened();
  // The room the next read of the stream fills, `frame_hint` being what the stream knows of
  // the frame; nothing when reading has ended.
  std::optional<boost::asio::mutable_buffer> ReadWindow(std::size_t frame_hint);
  // Sorts the `n` bytes the last read put in ReadWindow(), `done` when they end a message: a
  // streamed answer's go to its sink, a text's are handled once it is whole, a binary message's
  // are dropped. False when reading has ended.
  bool Sort(std::size_t n, bool done, bool binary);
  // Ends the link where no read is pending.
  void EndReading(const std::string& why);
  // Ends the link: the calls waiting fail, the socket closes. Once only.
  void Finish(const std::string& why);

  DevGateway::Impl& gw_;
  bool ended_ = false;  // on the gateway's thread

 private:
  // Numbers the call, makes what goes out with `make(number)` (a text, or frames) and sends it
  // from the gateway's thread, once `expect` has set where its answer goes (given the link and
  // the call's number as the answer will carry it).
  template <typename Make, typename Expect>
  void SendCall(Make make, Expect expect);
  void Send(std::string text) { Queue(std::move(text), Kind::kText); }
  void Send(std::shared_ptr<FileCallFrames> frames) { QueueFrames(std::move(frames)); }
  void AwaitStreamed(const std::string& id, std::shared_ptr<AnswerSink> sink);

  bool HandleGathered();
  std::optional<std::string> TakeGathered(const char* why);
  bool OnHead(std::string_view head, bool done);
  void Handle(std::string text);
  void HandleLogin(const JSONValue& message, const std::string& text);

  IncomingMessage in_;
  DeviceCalls calls_;
  bool at_message_start_ = true;
  // The first bytes of a message while `heading_`.
  bool heading_ = false;
  std::array<char, IncomingMessage::kFirstRead> head_{};
  std::size_t head_used_ = 0;
  // Under the gateway's mutex:
  bool open_ = false;
  bool finished_ = false;
  std::string login_;
  std::string name_;
  std::string uid_;
  std::vector<std::string> received_;
};

}  // namespace korvel::gateway
