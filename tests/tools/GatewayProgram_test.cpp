// SPDX-FileCopyrightText: 2026 The Korvel Device developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The korvel-gateway program as its operator uses it: certificates made by its subcommand, and
// calls typed on its standard input answered on its standard output by a real device client.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

#include "base/Base64.h"
#include "base/JsonAccess.h"
#include "deployment/Deployment.h"
#include "gateway/Certificates.h"
#include "support/ManualMainThread.h"
#include "support/TestGateway.h"

// Spawns the built gateway executable as a child process and judges it from outside, by its exit
// status, the files it leaves and the lines it prints. Some tests run a subcommand or flag that
// finishes by itself. The others start the server, learn its port from standard error, connect a
// GatewayClient living in the test process, and type calls on the program's standard input. That
// client advances while the test runs its ManualMainThread, so a test must run it before or during
// a blocking read of the answers. The child inherits the test's environment through this variable.
extern char** environ;

namespace korvel {
namespace {

// Starts from the running test binary, so the working directory does not matter:
// /b/tests/test_tools gives /b after two parent steps, then /b/tools/korvel-gateway.
std::filesystem::path GatewayProgram() {
  // build-*/tests/test_tools and build-*/tools/korvel-gateway
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "tools" /
         "korvel-gateway";
}

struct TempDir {
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvel-gw-XXXXXX").string();
    // The X's are replaced in the string itself, and path is set only if the directory was made.
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempDir() {
    // Failures to remove are dropped here, since a destructor must not throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::filesystem::path path;
};

// The program running with pipes on its three standard streams.
class Program {
 public:
  explicit Program(const std::vector<std::string>& args) {
    std::array<int, 2> in{}, out{}, err{};
    // Returning early leaves pid_ at -1, which Started reports as false.
    if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child performs these actions in the order they are added: the pipe ends must be copied
    // onto 0, 1 and 2 before the originals are closed.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child also drops the parent's ends. If it kept the writing end of its own standard
    // input, it could not see that input end.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
      posix_spawn_file_actions_addclose(&actions, fd);
    const std::string program = GatewayProgram().string();
    // The pointers refer to program and args, which both outlive the spawn. The casts only satisfy
    // the C signature, and the list must end with a null pointer.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // posix_spawn returns an error number, and the id is not to be relied on after a failure, so
    // it is reset.
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With a writing end of the child's output still open here, reads would not reach the end of
    // the stream after the child exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // From here each stream owns its descriptor, and fclose in the destructor closes it.
    in_ = fdopen(in[1], "w");
    out_ = fdopen(out[0], "r");
    err_ = fdopen(err[0], "r");
  }
  ~Program() {
    // The check matters: kill with -1 would signal every process the user may signal. The child is
    // reaped before the pipes are closed, so it is stopped by SIGTERM and not by the end of its
    // input.
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      Wait();
    }
    for (FILE* f : {in_, out_, err_})
      if (f != nullptr) fclose(f);
  }

  bool Started() const { return pid_ > 0 && in_ && out_ && err_; }
  // Adds the line end itself. A stream on a pipe is buffered in full, so without the flush the
  // line would stay in this process while the test waits for its answer.
  void Write(const std::string& line) {
    fputs((line + "\n").c_str(), in_);
    fflush(in_);
  }
  // The next line of standard output or error, without its end; nothing at the end.
  std::optional<std::string> ReadOut() { return ReadLine(out_); }
  std::optional<std::string> ReadErr() { return ReadLine(err_); }
  // Blocks until the child exits, and is meant to be called once. Clearing pid_ keeps the
  // destructor from signalling an id the system may have given to another process. A child ended
  // by a signal gives -1.
  int Wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // Blocks until a line is complete or the stream ends. A blank line comes back as an empty
  // string, distinct from the end, and a last line without its line end still counts: "ab\ncd"
  // gives "ab", then "cd", then nothing.
  static std::optional<std::string> ReadLine(FILE* f) {
    std::string line;
    for (int c = fgetc(f); c != EOF; c = fgetc(f)) {
      if (c == '\n') return line;
      line += static_cast<char>(c);
    }
    if (line.empty()) return std::nullopt;
    return line;
  }

  pid_t pid_ = -1;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  FILE* err_ = nullptr;
};

// Signs the client in as the account the program's tests give it; true once connected.
bool SignIn(GatewayClient& client, test::ManualMainThread& main) {
  // These must match the entry each server test writes to its accounts file.
  client.SetLogin("ann@example.com");
  client.SetPassword("mot de passe");
  client.SetGUID("{G}");
  client.SetActive(true);
  return main.RunUntil(
      [&] { return client.CurrentConnectionState() == ConnectionState::Connected; });
}

// The result owns the certificate and is null when the file cannot be opened or parsed, so callers
// check it before use.
std::unique_ptr<X509, void (*)(X509*)> ReadCertificate(const std::filesystem::path& file) {
  FILE* f = fopen(file.c_str(), "r");
  X509* cert = f ? PEM_read_X509(f, nullptr, nullptr, nullptr) : nullptr;
  if (f) fclose(f);
  return {cert, X509_free};
}

TEST(GatewayProgram, MakeCertsWritesAnAuthorityAndAServerCertificate) {
  TempDir dir;
  // The test does not create the pki directory; the program has to.
  Program program({"make-certs", (dir.path / "pki").string()});
  ASSERT_TRUE(program.Started());
  // The files are complete only once the program has exited.
  EXPECT_EQ(program.Wait(), 0);

  for (const char* key : {"ca.key", "server.key"}) {
    struct stat st {};
    ASSERT_EQ(stat((dir.path / "pki" / key).c_str(), &st), 0) << key;
    // The mask leaves out the file type bits; what remains must be read and write for the owner
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << key;
  }
  const auto ca = ReadCertificate(dir.path / "pki" / "ca.pem");
  const auto server = ReadCertificate(dir.path / "pki" / "server.pem");
  ASSERT_TRUE(ca && server);
  // OpenSSL has other nonzero results for weaker signs of an authority; exactly 1 means the basic
  // constraints say so.
  EXPECT_EQ(X509_check_ca(ca.get()), 1);
  // Checks the signature alone, with the authority's public key; names are checked separately
  // below.
  EXPECT_EQ(X509_verify(server.get(), X509_get0_pubkey(ca.get())), 1);
  EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
  EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
  // Zero is a plain mismatch, while an internal error would be negative, so this does not pass by
  // accident.
  EXPECT_EQ(X509_check_host(server.get(), "example.org", 0, 0, nullptr), 0);
  // The account service's hosts, by name and by wildcard, one label deep only.
  for (const char* host :
       {"account-application.korvel.localhost", "www.korvel.localhost", "autre.korvel.localhost"}) {
    EXPECT_EQ(X509_check_host(server.get(), host, 0, 0, nullptr), 1) << host;
  }
  EXPECT_EQ(X509_check_host(server.get(), "a.b.korvel.localhost", 0, 0, nullptr), 0);
}

// A certificate made with the openssl command, and its pin as that command computes it:
// openssl x509 -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary
// | base64
constexpr const char* kPinnedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkjCCATmgAwIBAgIULWBO/ftF+fSG3coT0e1CAWMLPdswCgYIKoZIzj0EAwIw
HzEdMBsGA1UEAwwUcGluLmtvcnZlbC5sb2NhbGhvc3QwHhcNMjYxMjE3MDcyMjQ0
WhcNMzYxMjE0MDcyMjQ0WjAfMR0wGwYDVQQDDBRwaW4ua29ydmVsLmxvY2FsaG9z
dDBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABF+3z6lEK77ZVxpFlirq0tecYYbP
Rlq4xhvyd4vdBIOomVJvWZwJizC3vAbPAGuhQUTh9hYfQZpQZA4Yhcgj4vajUzBR
MB0GA1UdDgQWBBQSfAbWe+yCbZk3b9v3gkZK9POYaDAfBgNVHSMEGDAWgBQSfAbW
e+yCbZk3b9v3gkZK9POYaDAPBgNVHRMBAf8EBTADAQH/MAoGCCqGSM49BAMCA0cA
MEQCIBggVn/DTGKQDTK419MM2jWfvMYCbZAhdxNL9y/urN8uAiA5FLJbqmtQR5uA
F3upBxucIUVJ+rK7VhW4+TATAzVLug==
-----END CERTIFICATE-----
)";
// A SHA-256 digest has 32 bytes, hence 44 base64 characters with one of padding. It covers the
// public key only, so another certificate for the same key has the same pin.
constexpr const char* kPin = "y1avmBO9nCeCdNSia0O+4kKmcxjHodWL78d9OrOKs5w=";

TEST(GatewayProgram, VersionIsTheProjects) {
  for (const char* flag : {"--version", "-v"}) {
    Program program({flag});
    ASSERT_TRUE(program.Started());
    // A program that ends without printing gives an empty optional, which compares unequal instead
    // of failing on access.
    EXPECT_EQ(program.ReadOut(), std::string("korvel-gateway ") + deployment::kVersion) << flag;
    EXPECT_EQ(program.Wait(), 0) << flag;
  }
}

TEST(GatewayProgram, PinPrintsTheCertificatesPublicKeyPin) {
  // The function is checked directly first, so a failure further down points to the subcommand
  // around it.
  EXPECT_EQ(gateway::PublicKeyPinSha256(kPinnedCertificate), kPin);
  EXPECT_THROW(gateway::PublicKeyPinSha256("not a certificate"), std::runtime_error);

  TempDir dir;
  std::ofstream(dir.path / "cert.pem") << kPinnedCertificate;
  Program program({"pin", (dir.path / "cert.pem").string()});
  ASSERT_TRUE(program.Started());
  EXPECT_EQ(program.ReadOut(), kPin);
  EXPECT_EQ(program.Wait(), 0);
}

TEST(GatewayProgram, OperatorCallsReachTheDeviceAndAnswersComeBackOnePerLine) {
  const test::TestPKI& pki = test::TestPKI::Get();
  TempDir dir;
  const auto accounts = dir.path / "accounts.json";
  std::ofstream(accounts) << R"({"ann@example.com": "mot de passe", "bob": "x"})";

  // Port 0 lets the system choose a free port, so runs do not collide; the real number is read
  // from standard error.
  Program program({"--port", "0", "--cert", pki.server_cert.string(), "--key",
                   pki.server_key.string(), "--accounts", accounts.string()});
  ASSERT_TRUE(program.Started());
  std::optional<std::string> line;
  std::uint16_t port = 0;
  // Earlier lines are skipped. If the program dies, the stream ends, port stays 0 and the
  // assertion below fails instead of the test hanging.
  while ((line = program.ReadErr())) {
    const auto at = line->find("listening on 127.0.0.1:");
    if (at != std::string::npos) {
      // The searched text is 23 characters long, so the number starts right after it.
      port = static_cast<std::uint16_t>(std::stoi(line->substr(at + 23)));
      break;
    }
  }
  ASSERT_NE(port, 0);
  EXPECT_EQ(program.ReadErr(),
            "korvel-gateway: account service on https://account-application."
            "korvel.localhost:" +
                std::to_string(port) + "/");

  test::ManualMainThread main;
  GatewayClient client(main, "localhost", port, "korvel_device");
  // Created before signing in, so the message sent at sign-in is recorded too. That is why three
  // messages are awaited below for two calls.
  test::ClientEvents events(client);
  ASSERT_TRUE(SignIn(client, main));

  program.Write(R"({"call":"sms.send","params":{"tos":"+33600000000","message":"Bonjour"}})");
  // A blank line is no call and uses up no number: the next call is answered as 2.
  program.Write("");
  // The callId typed here is not kept; the answer carries the program's own count.
  program.Write(R"({"call":"filesystem.nowhere","callId":99})");
  ASSERT_TRUE(main.RunUntil([&] { return events.sent.size() == 3; }));
  EXPECT_EQ(
      program.ReadOut(),
      R"({"callId":1,"answer":"sms.send","results":{"success":false,"message":"Fonction non impl\u00E9ment\u00E9e\r\nsur cette plateforme"},"success":true})");
  EXPECT_EQ(
      program.ReadOut(),
      R"({"callId":2,"answer":"filesystem.nowhere","results":{"success":false,"message":"fonction non support\u00E9e"},"success":true})");
}

// With --brief, answers stream through the program: a long one printed as its beginning, its
// length and its end, a short one whole; a call line with "digest":true is followed by its
// content's digest line, the others by nothing.
TEST(GatewayProgram, BriefAnswersAndTheDigestsCallLinesAskFor) {
  const test::TestPKI& pki = test::TestPKI::Get();
  TempDir dir;
  const auto accounts = dir.path / "accounts.json";
  std::ofstream(accounts) << R"({"ann@example.com": "mot de passe"})";
  // Three MiB and a byte of noise: a long answer, cut into many frames, "/" in its base64.
  std::string content(3 * 1024 * 1024 + 1, '\0');
  std::mt19937 noise(7);
  for (char& c : content) c = static_cast<char>(noise());
  const auto file = dir.path / "noise.bin";
  std::ofstream(file, std::ios::binary) << content;

  Program program({"--port", "0", "--cert", pki.server_cert.string(), "--key",
                   pki.server_key.string(), "--accounts", accounts.string(), "--brief"});
  ASSERT_TRUE(program.Started());
  std::optional<std::string> line;
  std::uint16_t port = 0;
  // The port is tested first, so no further line is read once it is known; such a read could block
  // for good.
  while (port == 0 && (line = program.ReadErr())) {
    const auto at = line->find("listening on 127.0.0.1:");
    if (at != std::string::npos)
      port = static_cast<std::uint16_t>(std::stoi(line->substr(at + 23)));
  }
  ASSERT_NE(port, 0);

  test::ManualMainThread main;
  GatewayClient client(main, "localhost", port, "korvel_device");
  ASSERT_TRUE(SignIn(client, main));
  // The next line of output, while the client runs; its work may come without a task for the
  // main thread, so the line is looked for every 20 ms.
  const auto next_line = [&] {
    // ReadOut blocks, so it runs on another thread while this one keeps the client working. Each
    // call collects its result before returning, so two reads never overlap.
    auto out = std::async(std::launch::async, [&] { return program.ReadOut(); });
    const auto ready = [&] {
      return out.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    for (int i = 0; i < 3000 && !ready(); ++i) main.RunUntil(ready, std::chrono::milliseconds(20));
    return out.get();
  };
  // The call takes a path with a drive and backslashes: /tmp/x/noise.bin becomes
  // C:\tmp\x\noise.bin.
  std::string wire = "C:";
  for (const char c : file.string()) wire += c == '/' ? '\\' : c;
  std::string read = R"({"call":"filesystem.file.read","params":{"library":"root","file":)";
  WriteASCIIString(wire, read);
  // Closes params but leaves the call open, so each line written below can add its own digest
  // member before the last brace.
  read += "}";
  unsigned char sha[EVP_MAX_MD_SIZE];
  unsigned int sha_size = 0;
  EVP_Digest(content.data(), content.size(), sha, &sha_size, EVP_sha256(), nullptr);
  std::string hex;
  for (unsigned int i = 0; i < sha_size; ++i) {
    constexpr char kHex[] = "0123456789abcdef";
    // The high four bits come first: 0xA7 gives "a7".
    hex += kHex[sha[i] >> 4];
    hex += kHex[sha[i] & 15];
  }
  // A long read as printed briefly: 120 characters, the length and time, 60 characters.
  const auto brief_read =
      [&content](const std::optional<std::string>& line) -> testing::AssertionResult {
    if (!line) return testing::AssertionFailure() << "no line";
    const std::size_t open = line->find("...[");
    const std::size_t close = line->find(" s]...");
    // The parts around the cut are measured exactly: 120 characters before "...[" and 60 after "
    // s]...", which is 6 long. The content's size leaves one byte over after groups of three,
    // hence the "==" before the closing quote.
    if (!line->starts_with(R"({"callId":)") ||
        line->find(R"(,"answer":"filesystem.file.read","results":)") == std::string::npos ||
        open != 120 || close == std::string::npos || line->size() - (close + 6) != 60 ||
        !line->ends_with(R"(=="},"success":true})")) {
      return testing::AssertionFailure() << *line;
    }
    // Holds something like "4194400 bytes in 0.5". stoull stops at the space, and printing the
    // number again tells where its digits end, so the 10 characters after it can be compared.
    const std::string middle = line->substr(open + 4, close - open - 4);
    const std::size_t bytes = std::stoull(middle);
    // Base64 turns 3145729 bytes into 4194308 characters, and the JSON around them only adds to
    // that.
    if (middle.substr(std::to_string(bytes).size(), 10) != " bytes in " ||
        bytes < Base64Length(content.size()))
      return testing::AssertionFailure() << *line;
    return testing::AssertionSuccess();
  };
  const std::string sms = R"({"call":"sms.send","params":{"tos":"+33600000000","message":"B"})";
  // Begins after the callId, so the same ending serves both sms answers whatever their numbers.
  const std::string not_implemented =
      R"("answer":"sms.send","results":{"success":false,"message":"Fonction non impl\u00E9ment\u00E9e\r\nsur cette plateforme"},"success":true})";

  // All four lines are written before any answer is read. Six lines of output are expected in
  // return, in the order of the calls, with a digest line right after each answer that asked for
  // one.
  program.Write(read + R"(,"digest":true})");
  program.Write(sms + R"(,"digest":true})");
  program.Write(read + "}");
  program.Write(sms + R"(,"digest":false})");
  EXPECT_TRUE(brief_read(next_line()));
  // The digest and the count are those of the decoded file content, not of the base64 text that
  // carried it.
  EXPECT_EQ(next_line(), "digest sha256=" + hex + " bytes=" + std::to_string(content.size()));
  EXPECT_THAT(next_line(), testing::Optional(testing::EndsWith(not_implemented)));
  // This answer carries no content, yet the request for a digest still gets a line, so output
  // stays in step with the calls.
  EXPECT_EQ(next_line(), "digest none");
  EXPECT_TRUE(brief_read(next_line()));
  // Coming straight after the second read, this line shows that a call without the digest member
  // prints nothing extra.
  EXPECT_THAT(next_line(), testing::Optional(testing::EndsWith(not_implemented)));
}

}  // namespace
}  // namespace korvel
