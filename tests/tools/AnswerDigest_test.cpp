// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The digest the gateway prints of a file.read answer: the SHA-256 and length of the bytes its
// base64 stands for, whatever the slices it is decoded in or the pieces it arrives in, and
// nothing for any other text.

#include "gateway/AnswerDigest.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "base/Base64.h"

namespace korvel {
namespace {

// A file.read answer as the agent frames it, with the content's wire text.
std::string Answer(std::string_view results_wire) {
  return R"({"callId":7,"answer":"filesystem.file.read","results":{"success":true,"message":"",)"
         R"("results":")" +
         std::string(results_wire) + R"("},"success":true})";
}

std::string Sha256Hex(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < size; ++i) {
    constexpr char kHex[] = "0123456789abcdef";
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

TEST(AnswerDigest, KnownContents) {
  const struct {
    const char* wire;
    const char* sha256;
    std::uint64_t bytes;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", 0},
      {"YWJj", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", 3},
      {"YWI=", "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603", 2},
      {"YWI", "fb8e20fc2e4c3f248c60c39bd652f3c1347298bb977b8b4d5903b85055620603", 2},
      {"YQ==", "ca978112ca1bbdcafac231b39a23dc4da786eff8147c4e72b9807785afee48bb", 1},
  };
  for (const auto& c : cases) {
    const auto digest = gateway::DigestOfResults(Answer(c.wire));
    ASSERT_TRUE(digest) << c.wire;
    EXPECT_EQ(digest->sha256, c.sha256) << c.wire;
    EXPECT_EQ(digest->bytes, c.bytes) << c.wire;
  }
  EXPECT_EQ(gateway::DigestLine(Answer("YWJj")),
            "digest sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad "
            "bytes=3");
}

// Bytes whose base64 is mostly "/", written "\/" on the wire as the agent sends them, and also
// plain: every slice size cuts groups of letters and "\/" escapes at every place.
TEST(AnswerDigest, SlicesCuttingGroupsAndEscapesGiveTheContentsDigest) {
  std::string content;
  for (int i = 0; i < 300; ++i) content += static_cast<char>(i % 5 == 0 ? i : 0xFF);
  for (std::size_t length : {content.size(), content.size() - 1, content.size() - 2}) {
    const std::string_view bytes(content.data(), length);
    std::string escaped;
    AppendBase64JSON(bytes, escaped);
    ASSERT_NE(escaped.find("\\/"), std::string::npos);
    std::string plain = EncodeBase64(bytes);
    for (const std::string& wire : {escaped, plain}) {
      for (std::size_t slice = 1; slice <= 13; ++slice) {
        const auto digest = gateway::DigestOfResults(Answer(wire), slice);
        ASSERT_TRUE(digest) << "length " << length << ", slice " << slice;
        EXPECT_EQ(digest->sha256, Sha256Hex(bytes)) << "length " << length << ", slice " << slice;
        EXPECT_EQ(digest->bytes, length);
      }
    }
  }
}

// Contents that are no base64, cut at every kind of character.
const char* const kNotBase64[] = {"YW Jj", "YWJj\\n", "YW\\\\Jj", "YW\\\\\\/Jj",
                                  "YW=j",  "YWJjZ",   "YWJjZ===", "YWJ=="};

// A digest printed for any of these would pass off bytes the answer does not hold.
TEST(AnswerDigest, NothingForAnswersWithoutBase64Results) {
  std::vector<std::string> answers = {
      "",
      "not json",
      Answer("YWJj").substr(1),
      R"({"callId":1,"answer":"filesystem.file.read","success":true})",
      R"({"callId":1,"answer":"filesystem.file.read","results":"YWJj","success":true})",
      R"({"callId":1,"answer":"filesystem.file.read","results":{"success":false,)"
      R"("message":"Le fichier n'existe pas"},"success":true})",
      R"({"callId":1,"answer":"filesystem.dir.read","results":{"success":true,"message":"",)"
      R"("results":{"total":0}},"success":true})",
      R"({"callId":1,"answer":"filesystem.file.size","results":{"success":true,"message":"",)"
      R"("results":3},"success":true})",
      R"(["results",{"results":"YWJj"}])",
      Answer("Fonction non impl\\u00E9ment\\u00E9e"),
  };
  for (const char* content : kNotBase64) answers.push_back(Answer(content));
  for (const std::string& answer : answers) {
    EXPECT_FALSE(gateway::DigestOfResults(answer)) << answer;
    EXPECT_FALSE(gateway::DigestOfResults(answer, 8)) << answer;
  }
  EXPECT_EQ(gateway::DigestLine("{}"), "digest none");
}

// The digest of an answer fed to the digester in pieces of `piece` bytes (0: whole).
std::optional<gateway::ContentDigest> Streamed(std::string_view answer, std::size_t piece) {
  gateway::AnswerDigester digester;
  if (piece == 0) piece = answer.size() + 1;
  for (std::size_t at = 0; at < answer.size(); at += piece) digester.Feed(answer.substr(at, piece));
  return digester.Finish();
}

// Fed piece by piece, in pieces that cut names, escapes and the content anywhere, the digester
// gives what the whole text gives: for contents, for texts that look like one but are not, and
// where the content is not where it first seems (names written with escapes, repeated members).
TEST(AnswerDigest, PiecesGiveWhatTheWholeTextGives) {
  std::string content;
  for (int i = 0; i < 500; ++i) content += static_cast<char>(i % 7 == 0 ? i : 0xFF);
  std::string escaped;
  AppendBase64JSON(content, escaped);
  const std::string plain = EncodeBase64(content);
  const std::string head = R"({"callId":7,"answer":"filesystem.file.read",)";
  std::vector<std::string> answers = {
      Answer(escaped),
      Answer(plain),
      Answer(escaped.substr(0, escaped.size() - 4)),
      Answer("YWI="),
      Answer("YQ=="),
      Answer("YWI"),
      Answer(""),
      Answer("YW\\\"Jj"),
      Answer("YWJj=\\/"),
      Answer(plain + "\\u0041"),
      Answer("Fonction non impl\\u00E9ment\\u00E9e"),
      // Broken texts around a good content.
      Answer(plain).substr(1),
      Answer(plain) + "x",
      Answer(plain).substr(0, Answer(plain).size() - 1),
      Answer(plain + "\\"),
      R"({"callId":7,"results":{"results":")" + plain,
      // The content elsewhere than results.results, or another string there.
      head + R"("results":{"success":true,"message":")" + plain + R"("},"success":true})",
      head + R"("results":{"results":{"results":")" + plain + R"("}},"success":true})",
      head + R"("results":[")" + plain + R"("],"success":true})",
      head + R"("result\u0073":{"results":")" + plain + R"("},"success":true})",
      head + R"("results":{"result\u0073":")" + plain + R"("},"success":true})",
      head + R"("results":{"results":")" + plain + R"(","results":"YWJj"},"success":true})",
      head + R"("results":{"results":"YW Jj","results":")" + plain + R"("},"success":true})",
      head + R"("results":{"results":1,"results":")" + plain + R"("},"success":true})",
      head + R"("results":{"results2":"x","results":")" + plain + R"("},"success":true})",
      head + R"("results":{"resultsresults":"x","results":")" + plain + R"("},"success":true})",
      head + R"("results":1,"results":{"results":")" + plain + R"("},"success":true})",
      head + R"("res\"ults":{"results":")" + plain + R"("},"results":{"results":"YWJj"}})",
      R"({"a":{"results":{"results":")" + plain + R"("}},"results":{"results":"YWJj"}})",
      R"( {"results" : { "results" : ")" + plain + R"(" } } )",
      R"(["results",{"results":"YWJj"}])",
      R"({"results":{"results":"YWJj"}})",
      "",
      "not json",
  };
  for (const char* content : kNotBase64) answers.push_back(Answer(content));
  for (const std::string& answer : answers) {
    const auto whole = gateway::DigestOfResults(answer);
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                              std::size_t{5}, std::size_t{7}, std::size_t{13}, std::size_t{64}}) {
      const auto streamed = Streamed(answer, piece);
      ASSERT_EQ(streamed.has_value(), whole.has_value())
          << "piece " << piece << ": " << answer.substr(0, 200);
      if (whole) {
        EXPECT_EQ(streamed->sha256, whole->sha256) << "piece " << piece;
        EXPECT_EQ(streamed->bytes, whole->bytes) << "piece " << piece;
      }
    }
  }
  // The cases above do reach the content's digest where one is due.
  const auto digest = Streamed(Answer(escaped), 5);
  ASSERT_TRUE(digest);
  EXPECT_EQ(digest->sha256, Sha256Hex(content));
  EXPECT_EQ(gateway::DigestLine(digest), gateway::DigestLine(Answer(escaped)));
  EXPECT_EQ(gateway::DigestLine(std::optional<gateway::ContentDigest>()), "digest none");
}

}  // namespace
}  // namespace korvel
