// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The dispatcher's worker: calls routed to it run off the main thread, one at a time in arrival
// order, and their answers are sent from the main thread only while the connection they came
// on lasts.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "protocol/Dispatcher.h"
#include "support/ManualMainThread.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;

std::string Call(const std::string& name, int id) {
  return R"({"call":")" + name + R"(","callId":)" + std::to_string(id) + "}";
}

std::string Answered(const std::string& name, int id, const std::string& inner) {
  return R"({"callId":)" + std::to_string(id) + R"(,"answer":")" + name + R"(","results":)" +
         inner + R"(,"success":true})";
}

class DispatcherWorkerTest : public ::testing::Test {
 protected:
  DispatcherWorkerTest() {
    // "slow" waits until the test opens the gate; "echo" answers its call number at once.
    Route slow;
    slow.thread = CallThread::Worker;
    slow.handler = [this](const CallRequest& call) {
      started_.set_value();
      gate_.wait();
      call.log("slow done");
      return CallResult::Success(JSONValue::Number(call.id));
    };
    router_.Register("slow", std::move(slow));
    Route echo;
    echo.thread = CallThread::Worker;
    echo.handler = [this](const CallRequest& call) {
      ran_.push_back(call.id);
      return CallResult::Success(JSONValue::Number(call.id));
    };
    router_.Register("echo", std::move(echo));
    Route patient;
    patient.thread = CallThread::Worker;
    patient.handler = [this](const CallRequest& call) {
      started_.set_value();
      while (!call.abandoned()) std::this_thread::sleep_for(1ms);
      return CallResult::Success(JSONValue::Bool(true));
    };
    router_.Register("patient", std::move(patient));
    dispatcher_ = std::make_unique<Dispatcher>(
        main_, router_, [this](std::string text) { sent_.push_back(std::move(text)); },
        [this](const std::string& text) { sent_.push_back("log:" + text); });
  }

  void WaitIdle() {
    ASSERT_TRUE(main_.RunUntil([this] { return !dispatcher_->Busy(); }));
  }

  test::ManualMainThread main_;
  Router router_;
  std::vector<std::string> sent_;
  std::vector<int> ran_;  // written by the worker, read once it is idle
  std::promise<void> started_;
  std::promise<void> open_;
  std::shared_future<void> gate_ = open_.get_future().share();
  std::unique_ptr<Dispatcher> dispatcher_;
};

TEST_F(DispatcherWorkerTest, MainThreadAnswersWhileTheWorkerIsBusy) {
  dispatcher_->Receive(Call("slow", 1));
  started_.get_future().wait();
  // The worker is held up; a call the main thread answers itself is answered at once.
  dispatcher_->Receive(Call("unknown", 2));
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0],
            Answered("unknown", 2, R"({"success":false,"message":"fonction non support\u00E9e"})"));
  EXPECT_TRUE(dispatcher_->Busy());
  open_.set_value();
  WaitIdle();
  EXPECT_EQ(sent_, (std::vector<std::string>{
                       sent_[0], "log:slow done",
                       Answered("slow", 1, R"({"success":true,"message":"","results":1})")}));
}

TEST_F(DispatcherWorkerTest, WorkerCallsRunAndAnswerInArrivalOrder) {
  for (int id = 1; id <= 50; ++id) dispatcher_->Receive(Call("echo", id));
  WaitIdle();
  ASSERT_EQ(sent_.size(), 50u);
  for (int id = 1; id <= 50; ++id) {
    EXPECT_EQ(ran_[id - 1], id);
    EXPECT_EQ(sent_[id - 1],
              Answered("echo", id,
                       R"({"success":true,"message":"","results":)" + std::to_string(id) + "}"));
  }
}

TEST_F(DispatcherWorkerTest, NothingOfAnEndedConnectionIsSent) {
  dispatcher_->Receive(Call("slow", 1));
  dispatcher_->Receive(Call("echo", 2));
  started_.get_future().wait();
  dispatcher_->ConnectionEnded();
  open_.set_value();
  WaitIdle();
  // The running call finished unheard; the queued one never ran. Its log line still shows.
  EXPECT_EQ(sent_, std::vector<std::string>{"log:slow done"});
  EXPECT_TRUE(ran_.empty());
  // Calls of the next connection are answered as usual.
  dispatcher_->Receive(Call("echo", 3));
  WaitIdle();
  ASSERT_EQ(sent_.size(), 2u);
  EXPECT_EQ(sent_[1], Answered("echo", 3, R"({"success":true,"message":"","results":3})"));
}

TEST_F(DispatcherWorkerTest, DestroyedDuringALongCallAbandonsItAndSendsNothing) {
  dispatcher_->Receive(Call("patient", 1));
  dispatcher_->Receive(Call("echo", 2));
  started_.get_future().wait();
  dispatcher_.reset();  // returns once the running call has seen it is abandoned
  main_.RunPending();
  EXPECT_TRUE(sent_.empty());
  EXPECT_TRUE(ran_.empty());
}

TEST_F(DispatcherWorkerTest, LargeMessagesKeepTheirPlaceInTheOrderOfRouting) {
  const std::string large(Dispatcher::kLargeMessage + 10, 'x');
  dispatcher_->Receive(large);
  dispatcher_->Receive(Call("unknown", 1));
  dispatcher_->Receive(Call("echo", 2));
  WaitIdle();
  ASSERT_EQ(sent_.size(), 3u);
  EXPECT_EQ(
      sent_[0],
      Answered("", 0,
               R"({"success":false,"message":"Exception [Exception] : Message JSON non valide: )" +
                   large + R"("})"));
  EXPECT_EQ(sent_[1],
            Answered("unknown", 1, R"({"success":false,"message":"fonction non support\u00E9e"})"));
  EXPECT_EQ(sent_[2], Answered("echo", 2, R"({"success":true,"message":"","results":2})"));

  // A large call is routed like any other once parsed.
  sent_.clear();
  const std::string padding(Dispatcher::kLargeMessage, ' ');
  dispatcher_->Receive(R"({"call":"echo","callId":7,"params":{"pad":")" + padding + R"("}})");
  dispatcher_->Receive(Call("unknown", 8));
  WaitIdle();
  EXPECT_EQ(
      sent_,
      (std::vector<std::string>{
          Answered("unknown", 8, R"({"success":false,"message":"fonction non support\u00E9e"})"),
          Answered("echo", 7, R"({"success":true,"message":"","results":7})")}));
}

}  // namespace
}  // namespace korvel
