// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The bound on what is held of a message: a message up to the bound is handed over as it came,
// a longer one is dropped and only its outline handed over, whichever way it was being read;
// a content taken out to disk does not count.

#include "protocol/MessageReader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "support/ReferenceBase64.h"

namespace korvel {
namespace {

namespace fsys = std::filesystem;

class MessageReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-reader-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    directory_ = open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory_, 0);
  }
  void TearDown() override {
    close(directory_);
    fsys::remove_all(folder_);
  }

  // Gives the content of every call a place, unless `take` is false.
  ContentExtractor::Opener Opener(bool take = true) {
    return [this, take](const JSONValue&) -> std::unique_ptr<FileBeside> {
      if (!take) return nullptr;
      return std::make_unique<FileBeside>(directory_, "a.bin", 0600);
    };
  }

  // Reads one message as the connection does: in reads of at most `piece` bytes, each into
  // the room the reader offers. The message once complete.
  static std::optional<ContentExtractor::Message> Read(MessageReader& reader, std::string_view text,
                                                       std::size_t piece = 16384,
                                                       bool binary = false) {
    std::optional<ContentExtractor::Message> message;
    do {
      const boost::asio::mutable_buffer window = reader.Window(text.size());
      const std::size_t n = std::min({window.size(), piece, text.size()});
      std::memcpy(window.data(), text.data(), n);
      text.remove_prefix(n);
      message = reader.Commit(n, binary, text.empty());
      EXPECT_TRUE(!message || text.empty());
    } while (!text.empty());
    return message;
  }

  static std::string WriteCall(std::string_view wire_content, std::string_view after = "") {
    return R"({"call":"filesystem.file.write","callId":7,"params":{"library":"documents",)"
           R"("file":"a.bin","content":")" +
           std::string(wire_content) + "\"" + std::string(after) + "}}";
  }

  fsys::path folder_;
  int directory_ = -1;
};

// A call padded to `size` bytes with a member after its params.
std::string CallOfSize(std::size_t size) {
  const std::string head = R"({"call":"filesystem.dir.read","callId":12,"params":{},"note":")";
  return head + std::string(size - head.size() - 2, 'n') + "\"}";
}

TEST_F(MessageReaderTest, AMessageUpToTheBoundComesWholeAndALongerOneAsItsOutline) {
  MessageReader reader(Opener());
  for (const std::size_t size : {MessageReader::kMaxText, MessageReader::kMaxText + 1}) {
    const std::string text = CallOfSize(size);
    const auto message = Read(reader, text, 1 << 20);
    ASSERT_TRUE(message);
    EXPECT_FALSE(message->content);
    if (size <= MessageReader::kMaxText) {
      EXPECT_TRUE(message->text == text);
      EXPECT_FALSE(message->outline);
    } else {
      EXPECT_TRUE(message->text.empty());
      EXPECT_EQ(message->outline, R"({"call":"filesystem.dir.read","callId":12})");
    }
  }
}

// Past the bound in each way a message can be held: gathered whole, kept whole by the content
// extractor (no content in its head, a content it may not take out, one no longer in the
// wire's form), and the rest of a message whose content went to disk. A call read up to its
// content is handed over from there, its content not received; of any other, its outline.
TEST_F(MessageReaderTest, EveryWayOfHoldingAMessageIsBounded) {
  constexpr std::size_t kBound = 3 << 20;
  const std::string letters =
      test::EscapedSlashes(test::ReferenceBase64(test::RandomBytes(3 << 20, 3)));
  const std::string long_tail = R"(,"note":")" + std::string(kBound, 'n') + "\"";
  const std::string head =
      R"({"call":"filesystem.file.write","callId":7,"params":{"library":"documents",)"
      R"("file":"a.bin","content":""}})";
  const struct {
    const char* what;
    bool opener;
    bool take;
    std::string text;
    std::string handed_over;  // the text handed over, or empty for the outline
  } cases[] = {
      {"no content to take out", false, false, CallOfSize(kBound + 1), ""},
      {"no content in its head", true, true, CallOfSize(kBound + 1), ""},
      {"a content the opener refuses", true, false, WriteCall(letters), head},
      {"a content that leaves the wire's form", true, true, WriteCall(letters + "\\n" + letters),
       head},
      {"a long member after the content", true, true, WriteCall(letters, long_tail), head},
      {"a number after the content", true, false,
       R"({"call":"filesystem.file.write","params":{"library":"documents","content":")" + letters +
           R"("},"callId":44})",
       R"({"callId":44,"call":"filesystem.file.write","params":{"library":"documents",)"
       R"("content":""}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MessageReader reader(c.opener ? Opener(c.take) : nullptr, kBound);
    const auto message = Read(reader, c.text, 65536);
    ASSERT_TRUE(message);
    if (c.handed_over.empty()) {
      EXPECT_TRUE(message->text.empty());
      EXPECT_FALSE(message->content);
      EXPECT_EQ(message->outline, R"({"call":"filesystem.dir.read","callId":12})");
    } else {
      EXPECT_EQ(message->text, c.handed_over);
      EXPECT_FALSE(message->outline);
      ASSERT_TRUE(message->content);
      EXPECT_EQ(message->content->Failure(), std::errc::message_size);
    }
    // Nothing is left of a content taken out before the message was dropped.
    EXPECT_TRUE(fsys::is_empty(folder_));

    // The next message is read as any other.
    const auto next = Read(reader, R"({"call":"sms.send","callId":8})");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, R"({"call":"sms.send","callId":8})");
  }
}

// What goes to disk as it comes is not held, and so not bounded.
TEST_F(MessageReaderTest, AContentTakenOutDoesNotCount) {
  constexpr std::size_t kBound = 2 << 20;
  const std::string bytes = test::RandomBytes(4 << 20, 4);
  const std::string text = WriteCall(test::EscapedSlashes(test::ReferenceBase64(bytes)));
  MessageReader reader(Opener(), kBound);
  const auto message = Read(reader, text, 65536);
  ASSERT_TRUE(message);
  EXPECT_FALSE(message->outline);
  ASSERT_TRUE(message->content);
  EXPECT_EQ(message->content->Size(), bytes.size());
  EXPECT_NE(message->text.find(R"("content":"")"), std::string::npos);
}

TEST_F(MessageReaderTest, BinaryMessagesAreDropped) {
  MessageReader reader(Opener(), 1024);
  EXPECT_FALSE(Read(reader, std::string(5000, 'b'), 100, true));
  const auto next = Read(reader, R"({"call":"sms.send","callId":1})");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->text, R"({"call":"sms.send","callId":1})");
}

}  // namespace
}  // namespace korvel
