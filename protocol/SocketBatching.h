// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// A stream layer beneath TLS that batches its system calls. A TLS stream reads and writes the
// socket once per record of at most 16 KB, so a large message costs a system call per record.
// Here reads take up to kReadAhead bytes at once and hand them out from memory, and written
// records are gathered, their writes completed at once, and sent together when kGather bytes
// are waiting or when the writer pauses (nothing more written by the time the completions
// already queued have run). Memory stays bounded: a write that does not fit waits until the
// socket has taken what is gathered.
// Operations that complete at once (a gathered write, a read from what was read ahead) queue
// their completions here, and one posted handler runs them in order: posting each one to the
// event loop would cost a poll of the socket (a system call) per TLS record.
// Include only where Beast's heavy templates are already compiled.

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_cat.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/beast/websocket/teardown.hpp>
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvel {

template <class Next>
class SocketBatching {
 public:
  using next_layer_type = Next;
  using lowest_layer_type = boost::beast::lowest_layer_type<Next>;
  using executor_type = typename Next::executor_type;

  static constexpr std::size_t kGather = 128 * 1024;
  static constexpr std::size_t kReadAhead = 128 * 1024;
  // Completions run in a row before the event loop gets its turn again, at most: a long
  // transfer completes one after the other, and the rest of the connection must not wait.
  static constexpr int kCompletionsInARow = 256;

  template <class... Args>
  explicit SocketBatching(Args&&... args)
      : state_(std::make_shared<State>(std::forward<Args>(args)...)) {}

  // Operations still under way end with the socket, and completions still queued do nothing.
  ~SocketBatching() {
    if (!state_) return;
    state_->gone = true;
    boost::beast::get_lowest_layer(state_->next).close();
  }

  SocketBatching(SocketBatching&&) = default;

  Next& next_layer() { return state_->next; }
  const Next& next_layer() const { return state_->next; }
  lowest_layer_type& lowest_layer() { return boost::beast::get_lowest_layer(state_->next); }
  executor_type get_executor() noexcept { return state_->next.get_executor(); }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [state = state_](auto handler, const Buffers& into) {
          State::Read(state, into, std::move(handler));
        },
        token, buffers);
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    return boost::asio::async_initiate<Token, void(boost::beast::error_code, std::size_t)>(
        [state = state_](auto handler, const Buffers& from) {
          State::Write(state, from, std::move(handler), false);
        },
        token, buffers);
  }

  // Sends what is gathered, then calls `handler(ec)`.
  template <class FlushHandler>
  void AsyncFlush(FlushHandler handler) {
    State::Write(
        state_, boost::asio::const_buffer(),
        [h = std::move(handler)](const boost::beast::error_code& ec, std::size_t) mutable {
          std::move(h)(ec);
        },
        true);
  }

 private:
  using ConstBuffers = std::vector<boost::asio::const_buffer>;

  struct State {
    template <class... Args>
    explicit State(Args&&... args) : next(std::forward<Args>(args)...), sent(next.get_executor()) {
      sent.expires_at(boost::asio::steady_timer::time_point::max());
      gathered.reserve(kGather);
      sending_text.reserve(kGather);
    }

    // Hands out what was read ahead, reading more first when there is none. An empty read
    // completes at once, as on a socket: TLS uses one to complete its own operations as if
    // posted, and must not wait for data meanwhile.
    template <class Into, class Handler>
    static void Read(const std::shared_ptr<State>& s, const Into& into, Handler handler) {
      if (s->ahead_begin < s->ahead_end || boost::asio::buffer_size(into) == 0) {
        return Complete(s, [s, into, h = std::move(handler)]() mutable {
          std::move(h)(boost::beast::error_code(), TakeAhead(*s, into));
        });
      }
      if (!s->ahead) s->ahead = std::make_unique<char[]>(kReadAhead);
      s->next.async_read_some(boost::asio::buffer(s->ahead.get(), kReadAhead),
                              [s, into, h = std::move(handler)](const boost::beast::error_code& ec,
                                                                std::size_t n) mutable {
                                s->ahead_begin = 0;
                                s->ahead_end = n;
                                std::move(h)(ec, TakeAhead(*s, into));
                              });
    }

    template <class Into>
    static std::size_t TakeAhead(State& s, const Into& into) {
      const std::size_t n = boost::asio::buffer_copy(
          into, boost::asio::buffer(s.ahead.get() + s.ahead_begin, s.ahead_end - s.ahead_begin));
      s.ahead_begin += n;
      return n;
    }

    // Gathers `buffers` and completes at once when they fit; otherwise, or when `now` says so,
    // sends them with what is gathered and completes once the socket has taken both.
    template <class Buffers, class Handler>
    static void Write(const std::shared_ptr<State>& s, const Buffers& buffers, Handler handler,
                      bool now) {
      if (s->error) {
        return Complete(s,
                        [h = std::move(handler), ec = s->error]() mutable { std::move(h)(ec, 0); });
      }
      const std::size_t n = boost::asio::buffer_size(buffers);
      if (!now && s->gathered.size() + n <= kGather) {
        for (auto b = boost::asio::buffer_sequence_begin(buffers);
             b != boost::asio::buffer_sequence_end(buffers); ++b) {
          const boost::asio::const_buffer piece(*b);
          s->gathered.append(static_cast<const char*>(piece.data()), piece.size());
        }
        return Complete(s, [h = std::move(handler), n]() mutable {
          std::move(h)(boost::beast::error_code(), n);
        });
      }
      if (s->sending) {
        // Once the socket has taken what is being sent, this write is looked at again.
        s->sent.async_wait([s,
                            buffers = ConstBuffers(boost::asio::buffer_sequence_begin(buffers),
                                                   boost::asio::buffer_sequence_end(buffers)),
                            h = std::move(handler), now](const boost::beast::error_code&) mutable {
          Write(s, buffers, std::move(h), now);
        });
        return;
      }
      StartSending(s);
      auto both = boost::beast::buffers_cat(boost::asio::buffer(s->sending_text), buffers);
      // The caller keeps its buffers alive until this write completes.
      boost::asio::async_write(
          s->next, both,
          [s, n, h = std::move(handler)](const boost::beast::error_code& ec, std::size_t) mutable {
            Sent(s, ec);
            std::move(h)(ec, ec ? 0 : n);
          });
    }

    // A completion of an operation that ended at once, run after its initiation has returned.
    struct Ready {
      virtual ~Ready() = default;
      virtual void Run() = 0;
    };
    template <class F>
    struct ReadyCall final : Ready {
      explicit ReadyCall(F f) : call(std::move(f)) {}
      void Run() override { std::move(call)(); }
      F call;
    };

    template <class F>
    static void Complete(const std::shared_ptr<State>& s, F call) {
      s->ready.push_back(std::make_unique<ReadyCall<F>>(std::move(call)));
      FlushWhenPaused(s);
    }

    // Runs the queued completions; what they start and completes at once joins the queue. The
    // writer has paused when none is left: what it gathered is sent then.
    static void FlushWhenPaused(const std::shared_ptr<State>& s) {
      if (s->run_queued) return;
      s->run_queued = true;
      boost::asio::post(s->next.get_executor(), Runner(s));
    }

    static void RunReady(const std::shared_ptr<State>& s) {
      s->run_queued = false;
      for (int i = 0; i < kCompletionsInARow && !s->ready.empty(); ++i) {
        const std::unique_ptr<Ready> next = std::move(s->ready.front());
        s->ready.pop_front();
        next->Run();
      }
      if (!s->ready.empty()) return FlushWhenPaused(s);
      if (!s->gone) Flush(s);
    }

    // The posted run of the queue. Destroyed without running (the event loop ended first), it
    // drops the completions still queued: they hold the operations, which hold the stream, which
    // holds them.
    class Runner {
     public:
      explicit Runner(std::shared_ptr<State> s) : s_(std::move(s)) {}
      Runner(Runner&&) noexcept = default;
      Runner(const Runner&) = delete;
      Runner& operator=(const Runner&) = delete;
      Runner& operator=(Runner&&) = delete;
      ~Runner() {
        if (s_) s_->ready.clear();
      }
      void operator()() { RunReady(std::exchange(s_, nullptr)); }

     private:
      std::shared_ptr<State> s_;
    };

    static void Flush(const std::shared_ptr<State>& s) {
      if (s->sending || s->gathered.empty() || s->error) return;
      StartSending(s);
      boost::asio::async_write(
          s->next, boost::asio::buffer(s->sending_text),
          [s](const boost::beast::error_code& ec, std::size_t) { Sent(s, ec); });
    }

    static void StartSending(const std::shared_ptr<State>& s) {
      s->sending = true;
      s->sending_text.swap(s->gathered);
    }

    static void Sent(const std::shared_ptr<State>& s, const boost::beast::error_code& ec) {
      s->sending = false;
      s->sending_text.clear();
      if (ec) s->error = ec;
      s->sent.cancel();
      if (!s->gathered.empty() && !s->gone) FlushWhenPaused(s);
    }

    Next next;
    boost::asio::steady_timer sent;  // cancelled whenever a send ends, to wake waiting writes
    std::string gathered;
    std::string sending_text;                  // gathered before, being sent
    std::deque<std::unique_ptr<Ready>> ready;  // completions waiting to run, in order
    bool sending = false;                      // a write to `next` is under way
    bool run_queued = false;                   // a run of the ready completions is posted
    bool gone = false;                         // the stream was destroyed
    boost::beast::error_code error;
    std::unique_ptr<char[]> ahead;  // read and not handed out yet: [ahead_begin, ahead_end)
    std::size_t ahead_begin = 0;
    std::size_t ahead_end = 0;
  };

  std::shared_ptr<State> state_;
};

// The WebSocket closing handshake ends with the layer beneath: what is gathered (the TLS
// closing alert) goes out first.
template <class Next, class TeardownHandler>
void async_teardown(boost::beast::role_type role, SocketBatching<Next>& stream,
                    TeardownHandler&& handler) {
  stream.AsyncFlush([role, &next = stream.next_layer(), h = std::forward<TeardownHandler>(handler)](
                        const boost::beast::error_code&) mutable {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, next, std::move(h));
  });
}

template <class Next>
void teardown(boost::beast::role_type role, SocketBatching<Next>& stream,
              boost::beast::error_code& ec) {
  using boost::beast::websocket::teardown;
  teardown(role, stream.next_layer(), ec);
}

}  // namespace korvel
