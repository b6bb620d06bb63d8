// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// Completions of operations that ended at once wait in the stream's queue for one posted run.

#include "protocol/SocketBatching.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <memory>
#include <string>
#include <vector>

namespace korvel {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using Stream = SocketBatching<beast::tcp_stream>;

TEST(SocketBatching, GatheredWritesCompleteInTheirOrderOnceEach) {
  asio::io_context io;
  Stream stream(io);
  const std::string text(100, 'x');
  std::vector<std::size_t> completed;
  for (std::size_t n : {10u, 20u, 30u}) {
    stream.async_write_some(asio::buffer(text.data(), n),
                            [&completed](const beast::error_code& ec, std::size_t written) {
                              EXPECT_FALSE(ec);
                              completed.push_back(written);
                            });
  }
  EXPECT_TRUE(completed.empty());  // never from within the call that starts the write
  io.run();
  EXPECT_EQ(completed, (std::vector<std::size_t>{10, 20, 30}));
}

// An event loop that ends before the run must drop the queued completions, and with them the
// stream they hold (as TLS and WebSocket operations hold theirs).
TEST(SocketBatching, AnEventLoopEndedWithCompletionsQueuedLetsTheStreamGo) {
  std::weak_ptr<Stream> watch;
  {
    asio::io_context io;
    auto stream = std::make_shared<Stream>(io);
    watch = stream;
    const std::string text(100, 'x');
    stream->async_write_some(asio::buffer(text),
                             [stream](const beast::error_code&, std::size_t) {});
    stream.reset();
    EXPECT_FALSE(watch.expired());
  }
  EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace korvel
