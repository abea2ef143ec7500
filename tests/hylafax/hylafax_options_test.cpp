// faxboard's HylaFAX options as the command line gives them: the server as
// HOST[:PORT], what is refused and why, and the password read from a
// private file only, never shown.
#include "emulator/hylafax_options.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "emulator/options.h"

namespace qxfax::test {
namespace {

using emulator::ParseOutcome;

ParseOutcome Parse(std::vector<std::string> args, emulator::EmulatorOptions& options,
                   std::string& message) {
  // ParseOptions takes its arguments as main does, with the program's name at index 0. The
  // pointers below point into the strings of args, so args must not change once they are taken.
  args.insert(args.begin(), "faxboard");
  std::vector<const char*> argv;
  for (const auto& arg : args) argv.push_back(arg.c_str());
  return emulator::ParseOptions(static_cast<int>(argv.size()), argv.data(), options, message);
}

TEST(HylafaxOptions, TheServerAndWhatIsRefused) {
  struct Case {
    std::vector<std::string> args;
    const char* host;    // nullptr: refused
    uint16_t port;
    const char* refusal;  // in the message when refused
  };
  // A server without a port gets 4559. The refused ports lie just outside the range at both ends
  // (0 and 65536), are empty, or have a letter after good digits (45x). The last two rows give a
  // modem or send-only with no server to apply it to.
  const Case kCases[] = {
      {{"--hylafax", "faxserver.example"}, "faxserver.example", 4559, ""},
      {{"--hylafax", "127.0.0.1:4599"}, "127.0.0.1", 4599, ""},
      {{"--hylafax", "fax:0"}, nullptr, 0, "is not 1 to 65535"},
      {{"--hylafax", "fax:65536"}, nullptr, 0, "is not 1 to 65535"},
      {{"--hylafax", "fax:"}, nullptr, 0, "is not 1 to 65535"},
      {{"--hylafax", "fax:45x"}, nullptr, 0, "is not 1 to 65535"},
      {{"--hylafax", "a b"}, nullptr, 0, "HOST[:PORT]"},
      {{"--hylafax", ":4559"}, nullptr, 0, "HOST[:PORT]"},
      {{"--hylafax", "fax", "--hylafax-modem", "tty/../x"}, nullptr, 0, "--hylafax-modem"},
      {{"--hylafax", "fax", "--hylafax-user", "a b"}, nullptr, 0, "--hylafax-user"},
      {{"--hylafax-modem", "ttyIAXQA"}, nullptr, 0, "need --hylafax"},
      {{"--hylafax-send-only"}, nullptr, 0, "need --hylafax"},
  };
  for (const Case& c : kCases) {
    // Names the failing row by its last argument, such as fax:65536.
    SCOPED_TRACE(c.args.back());
    emulator::EmulatorOptions options;
    std::string message;
    ParseOutcome outcome = Parse(c.args, options, message);
    // A refused row ends at ParseOptions, and its message must hold the row's text, so a refusal
    // for some other reason fails too.
    if (c.host == nullptr) {
      EXPECT_EQ(outcome, ParseOutcome::BAD);
      EXPECT_NE(message.find(c.refusal), std::string::npos) << message;
      continue;
    }
    ASSERT_EQ(outcome, ParseOutcome::RUN) << message;
    std::string error;
    // Accepted rows go one step further: the options still have to become a host and a port, and
    // that step can fail with an error of its own.
    auto settings = emulator::HylafaxServerSettings(options.hylafax, error);
    ASSERT_TRUE(settings) << error;
    EXPECT_EQ(settings->host, c.host);
    EXPECT_EQ(settings->port, c.port);
    // With no password file given there is no password at all, which is not the same as an empty
    // one.
    EXPECT_FALSE(settings->password);
  }
}

TEST(HylafaxOptions, ThePasswordComesFromAPrivateFileAndIsNeverShown) {
  std::string path = ::testing::TempDir() + "qxfax-hylafax-password-" + std::to_string(getpid());
  // The file ends in a newline but the password expected below does not, so the line's end must
  // not become part of it.
  std::ofstream(path) << "s3cret-word\n";
  emulator::HylafaxOptions options;
  options.server = "fax";
  options.password_file = path;
  std::string error;
  // The same file is tried with 0644 and then with 0600, so the mode alone makes the difference
  // between refusal and success.
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(emulator::HylafaxServerSettings(options, error));
  EXPECT_NE(error.find("--hylafax-password-file"), std::string::npos) << error;
  // The refusal has to name the option to mend without quoting what the file holds, as errors end
  // up on screens and in logs.
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  chmod(path.c_str(), 0600);
  auto settings = emulator::HylafaxServerSettings(options, error);
  ASSERT_TRUE(settings) << error;
  EXPECT_EQ(settings->password, "s3cret-word");
  unlink(path.c_str());
}

}  // namespace
}  // namespace qxfax::test
