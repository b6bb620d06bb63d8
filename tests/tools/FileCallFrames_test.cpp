// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The frames of a call whose params carry a file, made as the gateway sends them: their payload
// is exactly the call's whole text, cut as the gateway's WebSocket stream would cut it; and the
// device client writes the file they carry, whole.

#include "gateway/FileCallFrames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <random>

#include "base/Base64.h"
#include "base/JSONValue.h"
#include "gateway/DeviceCalls.h"
#include "support/ManualMainThread.h"
#include "support/ScopedHome.h"
#include "support/TestGateway.h"

namespace korvel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drains FileCallFrames into one string, takes that apart with a small frame parser and compares
// the joined payloads with a text built in memory. It then repeats the exercise end to end: a
// DevGateway sends a file's content to a GatewayClient, and the file that appears on disk is
// compared with the source. Both tests take their content from a generator with a fixed seed, so a
// failure repeats with the same bytes. The source and written files live in a temporary directory
// that goes away with the test's scope.
struct TempDir {
  TempDir() {
    // mkdtemp writes the final name over the X's, so it needs a string of its own to change; path
    // stays empty if it fails.
    std::string pattern = (fs::temp_directory_path() / "korvel-frames-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    // The overload taking an error code does not report a failed removal by throwing, which would
    // end the program from a destructor.
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

std::string Noise(std::size_t size) {
  std::string bytes(size, '\0');
  // The standard fixes this generator's sequence for a given seed. Each draw gives one byte, its
  // low eight bits, so zeros and line ends occur and the files must be opened as binary.
  std::mt19937 noise(29);
  for (char& c : bytes) c = static_cast<char>(noise());
  return bytes;
}

struct Frame {
  bool fin;
  int opcode;
  std::string payload;
};

// Reads unmasked frames, failing on any length not written in its shortest form.
std::vector<Frame> Frames(std::string_view wire) {
  std::vector<Frame> frames;
  while (!wire.empty()) {
    EXPECT_GE(wire.size(), 2u);
    // Going through unsigned char keeps bytes above 0x7F from turning negative in the masks and
    // shifts below.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(wire[i]); };
    EXPECT_EQ(byte(0) & 0x70, 0) << "reserved bits";
    EXPECT_EQ(byte(1) & 0x80, 0) << "a server's frames are not masked";
    // Up to 125 this is the length itself; 126 and 127 announce two or eight length bytes, highest
    // first. A payload of 51200 bytes has 126 here, then 0xC8 0x00: 200 * 256 = 51200, after a
    // header of 4 bytes.
    std::uint64_t length = byte(1) & 0x7F;
    std::size_t header = 2;
    if (length == 126) {
      length = (std::uint64_t{byte(2)} << 8) | byte(3);
      header = 4;
      EXPECT_GE(length, 126u);
    } else if (length == 127) {
      length = 0;
      for (std::size_t i = 2; i < 10; ++i) length = (length << 8) | byte(i);
      header = 10;
      EXPECT_GT(length, 0xFFFFu);
    }
    frames.push_back({(byte(0) & 0x80) != 0, byte(0) & 0x0F,
                      std::string(wire.substr(header, static_cast<std::size_t>(length)))});
    wire.remove_prefix(header + static_cast<std::size_t>(length));
  }
  return frames;
}

TEST(FileCallFrames, ThePayloadIsTheWholeTextInTheStreamsFrames) {
  TempDir dir;
  // The head stops just inside the opened content string; the tail closes that string, then
  // params, then the call.
  const std::string head = gateway::DeviceCalls::CallHead(7, "filesystem.file.write") +
                           R"(,"params":{"library":"documents","file":"a.bin","content":")";
  const std::string tail = "\"}}";
  // Base64 works on groups of three bytes, so sizes 0 to 3 cover no content and endings with two,
  // one and no padding characters.
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                                 std::size_t{3 * 1024 * 1024 + 1}}) {
    const std::string content = Noise(size);
    const fs::path file = dir.path / "content";
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // the frames read them.
    std::ofstream(file, std::ios::binary) << content;
    std::string text = head;
    AppendBase64JSON(content, text);
    text += tail;
    // Zero asks for a single frame. The others reach each way of writing a length: 100 fits in
    // seven bits, 51200 takes two bytes, and 1 MiB takes eight.
    for (const std::size_t frame_size :
         {std::size_t{0}, std::size_t{100}, std::size_t{51200}, std::size_t{1} << 20}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, frames of " + std::to_string(frame_size));
      gateway::FileCallFrames frames(head, file, tail, frame_size);
      EXPECT_EQ(frames.TextSize(), text.size());
      std::string wire;
      // An empty piece marks the end. Each piece is copied before Next is called again, so no
      // earlier view has to stay readable.
      for (std::string_view piece; !(piece = frames.Next()).empty();) wire.append(piece);
      const std::vector<Frame> parsed = Frames(wire);
      ASSERT_FALSE(parsed.empty());
      std::string payload;
      for (std::size_t i = 0; i < parsed.size(); ++i) {
        // Only the first frame names the message as text, with opcode 1; the following ones are
        // continuations, opcode 0. A message in one frame is both first and final.
        EXPECT_EQ(parsed[i].opcode, i == 0 ? 1 : 0);
        EXPECT_EQ(parsed[i].fin, i + 1 == parsed.size());
        if (frame_size != 0 && i + 1 < parsed.size()) {
          EXPECT_EQ(parsed[i].payload.size(), frame_size);
        }
        payload += parsed[i].payload;
      }
      if (frame_size == 0) {
        EXPECT_EQ(parsed.size(), 1u);
      }
      // A plain truth check keeps a mismatch from printing megabytes of text.
      EXPECT_TRUE(payload == text);
    }
  }
  // A file that cannot be opened is reported by the constructor, before any frame could have been
  // sent.
  EXPECT_THROW(gateway::FileCallFrames(head, dir.path / "nowhere", tail, 0), std::runtime_error);
}

// A file.write whose content the gateway reads from a file as it sends the call, one frame or
// many: the device writes the file whole, and answers once.
TEST(FileCallFrames, TheDeviceWritesTheFileTheFramesCarry) {
  TempDir dir;
  fs::create_directories(dir.path / "Documents");
  const test::ScopedHome home(dir.path);
  const std::string content = Noise(5 * 1024 * 1024 + 2);
  std::ofstream(dir.path / "source", std::ios::binary) << content;
  // 65536 is the first length past what two length bytes can hold.
  for (const std::size_t frame_size : {std::size_t{0}, std::size_t{65536}}) {
    SCOPED_TRACE("frames of " + std::to_string(frame_size));
    const test::TestPKI& pki = test::TestPKI::Get();
    gateway::DevGateway::Options options;
    options.certificate_file = pki.server_cert;
    options.key_file = pki.server_key;
    options.fragment_size = frame_size;
    gateway::DevGateway gateway(options);
    gateway.SetAccount(test::TestGateway::kLogin, test::TestGateway::kPassword);
    test::ManualMainThread main;
    GatewayClient client(main, "localhost", gateway.Port(), test::TestGateway::kOrigin);
    client.SetLogin(test::TestGateway::kLogin);
    client.SetPassword(test::TestGateway::kPassword);
    client.SetGUID(test::TestGateway::kGUID);
    // The account details are set before the client becomes active, as the connection attempt
    // needs them.
    client.SetActive(true);
    ASSERT_TRUE(main.RunUntil(
        [&] { return client.CurrentConnectionState() == ConnectionState::Connected; }));
    const auto device = gateway.WaitForDevice();
    ASSERT_TRUE(device);
    const fs::path target = dir.path / "Documents" / "written.bin";
    // Puts other content in place on each pass, so the second cannot succeed on what the first one
    // wrote.
    std::ofstream(target) << "old";

    // The text is read only once the future is ready, which orders it after the last Piece. A
    // second End would throw, as a promise takes one value.
    struct Collect : gateway::AnswerSink {
      void Piece(std::string_view piece) override { text.append(piece); }
      void End(bool complete) override { ended.set_value(complete); }
      std::string text;
      std::promise<bool> ended;
    };
    const auto answer = std::make_shared<Collect>();
    auto ended = answer->ended.get_future();
    device->CallStreamedWithFile(
        "filesystem.file.write",
        {R"({"library":"documents","file":"written.bin","content":")", dir.path / "source", "\"}"},
        answer);
    // The work may come without a task for the main thread: looked at every 20 ms.
    for (int i = 0; i < 3000 && ended.wait_for(0s) != std::future_status::ready; ++i)
      main.RunUntil([&] { return ended.wait_for(0s) == std::future_status::ready; }, 20ms);
    ASSERT_TRUE(ended.get());
    const auto json = JSONValue::Parse(answer->text);
    ASSERT_TRUE(json);
    // A complete answer only shows that the link held; whether the write worked is in the results.
    EXPECT_EQ(json->Find("results")->Find("success")->Type(), JSONType::True) << answer->text;
    std::ifstream written(target, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(written), {}) == content);
  }
}

}  // namespace
}  // namespace korvel
