// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A layer beneath the gateway's WebSocket stream through which the gateway also writes frames
// of its own, a piece at a time (FileCallFrames). While such a frame is under way, the writes
// of the stream itself (the pong it answers a ping with, the close it answers a close with)
// wait for its end, as they would behind a frame the stream were writing; the frame starts
// once no write of the stream is under way. Reads pass straight through.
// Include only where Beast's WebSocket stream is compiled.

#include <boost/asio/async_result.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace korvel::gateway {

template <class Next>
class FrameGate {
 public:
  using next_layer_type = Next;
  using executor_type = typename Next::executor_type;

  template <class... Args>
  explicit FrameGate(Args&&... args) : next_(std::forward<Args>(args)...) {}

  Next& next_layer() { return next_; }
  const Next& next_layer() const { return next_; }
  executor_type get_executor() noexcept { return next_.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [this](auto handler, const Buffers& b) { StreamWrite(b, std::move(handler)); }, token,
        buffers);
  }

  // Runs `start` once no write of the stream is under way; from then on the stream's writes
  // wait until EndOwnFrame.
  void BeginOwnFrame(std::function<void()> start) {
    own_frame_ = true;
    if (stream_writes_ == 0) return start();
    on_quiet_ = std::move(start);
  }
  // Writes all of `buffers` of the gateway's own frame.
  template <class Buffers, class Handler>
  void WriteOwn(const Buffers& buffers, Handler&& handler) {
    boost::asio::async_write(next_, buffers, std::forward<Handler>(handler));
  }
  // The stream's writes that waited go out, in order.
  void EndOwnFrame() {
    own_frame_ = false;
    for (auto& resume : std::exchange(waiting_, {})) resume();
  }

 private:
  template <class Buffers, class Handler>
  void StreamWrite(const Buffers& buffers, Handler handler) {
    if (own_frame_) {
      auto held = std::make_shared<Handler>(std::move(handler));
      waiting_.push_back([this, buffers, held] { StreamWrite(buffers, std::move(*held)); });
      return;
    }
    ++stream_writes_;
    next_.async_write_some(buffers, [this, h = std::move(handler)](
                                        const boost::beast::error_code& ec, std::size_t n) mutable {
      if (--stream_writes_ == 0 && on_quiet_) std::exchange(on_quiet_, nullptr)();
      std::move(h)(ec, n);
    });
  }

  Next next_;
  bool own_frame_ = false;
  int stream_writes_ = 0;
  std::function<void()> on_quiet_;
  std::vector<std::function<void()>> waiting_;
};

// The closing handshake ends with the layer beneath.
template <class Next, class TeardownHandler>
void async_teardown(boost::beast::role_type role, FrameGate<Next>& stream,
                    TeardownHandler&& handler) {
  using boost::beast::websocket::async_teardown;
  async_teardown(role, stream.next_layer(), std::forward<TeardownHandler>(handler));
}

template <class Next>
void teardown(boost::beast::role_type role, FrameGate<Next>& stream, boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

}  // namespace korvel::gateway
