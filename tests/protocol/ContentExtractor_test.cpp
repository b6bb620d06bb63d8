// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The content of a long call taken out of its message while it arrives: the bytes decoded into
// a real file beside the destination, and every message that is no such call handed over
// exactly as it came, whatever pieces it arrived in.

#include "protocol/ContentExtractor.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/ReferenceBase64.h"

namespace korvel {
namespace {

namespace fsys = std::filesystem;

// The wire form of a content: base64 with every "/" escaped.
std::string WireBase64(std::string_view bytes) {
  return test::EscapedSlashes(test::ReferenceBase64(bytes));
}

using test::RandomBytes;

std::string WriteCall(std::string_view wire_content, std::string_view tail = "}}") {
  return R"({"callId":"7","call":"filesystem.file.write","params":{"library":"documents",)"
         R"("file":"a.bin","content":")" +
         std::string(wire_content) + "\"" + std::string(tail);
}

class ContentExtractorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/korvel-extract-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    directory_ = open(pattern, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory_, 0);
  }
  void TearDown() override {
    close(directory_);
    fsys::remove_all(folder_);
  }

  ContentExtractor::Opener Opener() {
    return [this](const JSONValue& message) -> std::unique_ptr<FileBeside> {
      ++opened_;
      const JSONValue* params = message.Find("params");
      if (!take_ || params == nullptr || params->Find("library") == nullptr) return nullptr;
      library_ = params->Find("library")->Text();
      return std::make_unique<FileBeside>(directory_, "a.bin", 0600);
    };
  }

  // Feeds the text in pieces of the sizes given in turn (the last one repeated).
  ContentExtractor::Message Extract(std::string_view text, std::vector<std::size_t> pieces) {
    ContentExtractor extractor(Opener());
    for (std::size_t i = 0; !text.empty(); ++i) {
      const std::size_t n = std::min(text.size(), pieces[std::min(i, pieces.size() - 1)]);
      extractor.Feed(text.substr(0, n));
      text.remove_prefix(n);
    }
    return extractor.Finish();
  }

  static std::string ContentOf(ReceivedContent& content) {
    std::string bytes(content.Size(), '\0');
    EXPECT_EQ(content.ReadAt(0, bytes.data(), bytes.size()), bytes.size());
    return bytes;
  }

  std::string folder_;
  int directory_ = -1;
  bool take_ = true;
  int opened_ = 0;
  std::string library_;
};

const std::vector<std::vector<std::size_t>> kPieceSizes = {
    {1 << 30}, {1}, {3}, {7, 1}, {64 * 1024 + 3}, {1000, 1, 2, 3, 65536, 17}};

TEST_F(ContentExtractorTest, TakesTheStrictContentOutInAnyPieces) {
  // Lengths around the groups, with and without "=", and long enough to span many slices.
  for (const std::size_t size : {0u, 1u, 2u, 3u, 4u, 5u, 1000u, 300001u}) {
    const std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
    const std::string message = WriteCall(WireBase64(bytes));
    for (const auto& pieces : kPieceSizes) {
      SCOPED_TRACE(testing::Message() << size << " bytes, first piece " << pieces[0]);
      ContentExtractor::Message out = Extract(message, pieces);
      ASSERT_NE(out.content, nullptr);
      EXPECT_EQ(out.text, WriteCall(""));
      EXPECT_EQ(ContentOf(*out.content), bytes);
      EXPECT_FALSE(out.content->Failure());
      EXPECT_EQ(library_, "documents");
    }
  }
}

TEST_F(ContentExtractorTest, AContentWithoutItsCompletionDecodesAsTheLenientReaderDoes) {
  const std::string bytes = RandomBytes(3001, 5);  // ends with a group of two letters
  std::string wire = WireBase64(bytes);
  while (wire.back() == '=') wire.pop_back();
  ContentExtractor::Message out = Extract(WriteCall(wire), {100});
  ASSERT_NE(out.content, nullptr);
  EXPECT_EQ(ContentOf(*out.content), bytes);
}

TEST_F(ContentExtractorTest, EveryOtherMessageIsHandedOverAsItCame) {
  const std::string clean = WireBase64(RandomBytes(200000, 9));
  const std::string head = R"({"call":"filesystem.file.write","params":{"file":"a","content":")";
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a bare slash at the start", WriteCall("/" + clean)},
      {"a bare slash late", WriteCall(clean.substr(0, 150000) + "/" + clean.substr(150000))},
      {"another escape", WriteCall(clean.substr(0, 99999) + "\\u0041" + clean.substr(99999))},
      {"an escaped quote", WriteCall(clean + "\\\"")},
      {"letters after the completion", WriteCall(clean.substr(0, 100002) + "==AAAA")},
      {"a line break", WriteCall(clean.substr(0, 76) + "\n" + clean.substr(76))},
      {"a backslash and a quote", WriteCall(clean + "\\")},
      {"cut in the content", WriteCall(clean, "").substr(0, 150000)},
      {"cut in the completion", WriteCall(clean, "").substr(0, WriteCall(clean, "").size() - 1)},
      {"not JSON after the content", WriteCall(clean, "}}}")},
      {"nothing after the content", WriteCall(clean, "")},
      // The first of two members of one name is the one read.
      {"an earlier params", R"({"call":"filesystem.file.write","params":{"library":"documents"},)"
                            R"("params":{"library":"documents","content":")" +
                                clean + R"("}})"},
      {"an answer", WriteCall(clean, R"(},"answer":"x"})")},
      {"a content outside params",
       R"({"call":"filesystem.file.write","content":")" + clean + R"("})"},
      {"a content nested deeper",
       R"({"call":"filesystem.file.write","params":{"x":{"content":")" + clean + R"("}}})"},
      {"a content that is no string", WriteCall("", "") + "1}}"},
      {"a head that is no JSON",
       R"({"call":"filesystem.file.write",,"params":{"content":")" + clean + R"("}})"},
      {"an escaped key",
       R"({"call":"filesystem.file.write","params":{"cont\u0065nt":")" + clean + R"("}})"},
      {"no call before the content", head.substr(0, 1) + head.substr(32) + clean + R"("}})"},
      {"a long tail", WriteCall(clean, R"(,"x":")" + std::string(1100000, 'a') + R"("}})")},
      {"a long head", R"({"call":"filesystem.file.write","params":{"x":")" +
                          std::string(70000, 'a') + R"(","content":")" + clean + R"("}})"},
  };
  for (const auto& c : cases) {
    for (const auto& pieces : kPieceSizes) {
      SCOPED_TRACE(testing::Message() << c.name << ", first piece " << pieces[0]);
      ContentExtractor::Message out = Extract(c.text, pieces);
      EXPECT_EQ(out.content, nullptr);
      EXPECT_TRUE(out.text == c.text);
    }
  }
  // Nothing is left beside the destination once the content is given up.
  EXPECT_TRUE(fsys::is_empty(folder_));
}

TEST_F(ContentExtractorTest, AContentTheOpenerRefusesStaysInTheMessage) {
  take_ = false;
  const std::string message = WriteCall(WireBase64(RandomBytes(5000, 3)));
  ContentExtractor::Message out = Extract(message, {333});
  EXPECT_EQ(opened_, 1);
  EXPECT_EQ(out.content, nullptr);
  EXPECT_EQ(out.text, message);
}

// A disk that refuses the content: the failure is kept for the call's answer, and the rest of
// the content is dropped, whatever its form; a message that turns out to be no call cannot be
// given back whole any more.
TEST_F(ContentExtractorTest, AFailureToWriteIsKeptForTheAnswer) {
  const std::string long_tail =
      R"(,"x":")" + std::string(ContentExtractor::kMaxTail + 1, 'a') + R"("}})";
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  // Less than what the content holds back before writing, so that the failure shows only when
  // the message leaves the strict form; and more, so that it comes midway.
  for (const std::size_t size : {3u << 20, 6u << 20}) {
    const std::string wire = WireBase64(RandomBytes(size, 4));
    std::string late_bare_slash = wire;
    late_bare_slash.erase(late_bare_slash.rfind("\\/"), 1);
    const struct {
      const char* name;
      std::string text;
      std::string handed_over;  // empty: nothing, the message fails to be received
    } cases[] = {
        {"the strict form", WriteCall(wire), WriteCall("")},
        {"a long tail", WriteCall(wire, long_tail), WriteCall("", long_tail)},
        {"a bare slash late", WriteCall(late_bare_slash), WriteCall("")},
        {"another escape late", WriteCall(wire + "\\u0041"), WriteCall("")},
        {"not JSON after the content", WriteCall(wire, "}}}"), ""},
        {"a line break late", WriteCall(wire + "\n"), ""},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << size << " bytes");
      try {
        const ContentExtractor::Message out = Extract(c.text, {65536});
        EXPECT_NE(c.handed_over, "") << "handed over";
        EXPECT_TRUE(out.content && out.content->Failure() == std::errc::file_too_large);
        EXPECT_TRUE(out.text == c.handed_over);
      } catch (const std::system_error& e) {
        EXPECT_EQ(c.handed_over, "") << e.what();
        EXPECT_EQ(e.code(), std::errc::file_too_large);
      }
    }
  }
  setrlimit(RLIMIT_FSIZE, &old);
}

// Past the bound on what is held, a call whose content failed to be written is handed over as
// its head with that failure, to be answered with it as it would be whole.
TEST_F(ContentExtractorTest, PastTheBoundAFailedContentIsHandedOverWithItsCall) {
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 1 << 20;
  setrlimit(RLIMIT_FSIZE, &small);
  const std::string tail = R"(,"x":")" + std::string(3 << 20, 'a') + R"("}})";
  const std::string text = WriteCall(WireBase64(RandomBytes(3 << 20, 5)), tail);
  ContentExtractor extractor(Opener(), 2 << 20);
  for (std::string_view rest = text; !rest.empty();
       rest.remove_prefix(std::min<std::size_t>(rest.size(), 65536)))
    extractor.Feed(rest.substr(0, 65536));
  const ContentExtractor::Message out = extractor.Finish();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(out.text, WriteCall(""));
  EXPECT_FALSE(out.outline);
  ASSERT_TRUE(out.content);
  EXPECT_EQ(out.content->Failure(), std::errc::file_too_large);
}

}  // namespace
}  // namespace korvel
