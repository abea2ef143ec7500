// The line's settings: peers as host and port, and the secret read only
// from a file nobody else can read.
#include "iax2/line_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qxfax::iax2 {
namespace {

struct PeerCase {
  const char* text;
  bool ok;
  const char* host;
  uint16_t port;
};

TEST(LineSettings, PeersAreAHostAndAPortThatDefaultsTo4569) {
  // 65535 is the highest port, and 65536 is the first that 16 bits cannot hold. A colon must be
  // followed by a port: "pbx:" is refused, while "pbx.example" without one gets the default.
  const PeerCase kCases[] = {
      {"127.0.0.1:4570", true, "127.0.0.1", 4570},
      {"pbx.example", true, "pbx.example", DEFAULT_PORT},
      {"pbx:65535", true, "pbx", 65535},
      {"pbx:0", false, "", 0},
      {"pbx:65536", false, "", 0},
      {"pbx:45x", false, "", 0},
      {"pbx:", false, "", 0},
      {":4570", false, "", 0},
      {"", false, "", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    std::string error;
    auto parsed = ParseHostPort(c.text, error);
    // This is an ASSERT because the lines below dereference parsed: a peer wrongly refused has to
    // end the test here.
    ASSERT_EQ(parsed.has_value(), c.ok) << error;
    if (!c.ok) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    EXPECT_EQ(parsed->host, c.host);
    EXPECT_EQ(parsed->port, c.port);
  }
}

// Gives each test a fresh directory, removed afterwards with whatever the test put in it. Write
// uses a single file name, so a second call in one test replaces the first text.
class SecretFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this has to be a writable array and not a pointer to
    // a literal.
    char pattern[] = "/tmp/qxfax-secret-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Write(const std::string& text, mode_t mode) {
    std::string path = dir_ + "/secret";
    std::ofstream(path) << text;
    // Setting the mode on the finished file keeps the umask out of it.
    chmod(path.c_str(), mode);
    return path;
  }
  std::string dir_;
};

TEST_F(SecretFile, TheFirstLineOfAPrivateFileIsTheSecret) {
  std::string secret, error;
  ASSERT_TRUE(LoadSecret(Write("s3cret\nnot this\n", 0600), secret, error)) << error;
  EXPECT_EQ(secret, "s3cret");
}

TEST_F(SecretFile, AFileOthersCanReadIsRefusedWithoutTellingTheSecret) {
  std::string secret = "before", error;
  // 0640 adds read access for the group alone, and that is enough to be refused.
  EXPECT_FALSE(LoadSecret(Write("s3cret\n", 0640), secret, error));
  EXPECT_NE(error.find("chmod 600"), std::string::npos) << error;
  EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
  EXPECT_EQ(secret, "before");
}

TEST_F(SecretFile, EmptyMissingAndLinkedFilesAreRefused) {
  std::string secret, error;
  EXPECT_FALSE(LoadSecret(Write("\nsecond\n", 0600), secret, error));
  EXPECT_FALSE(LoadSecret(dir_ + "/none", secret, error));
  // This file would load under its own name, so the refusal below is down to the link.
  std::string target = Write("s3cret\n", 0600);
  std::filesystem::create_symlink(target, dir_ + "/link");
  EXPECT_FALSE(LoadSecret(dir_ + "/link", secret, error));
  EXPECT_TRUE(secret.empty());
}

TEST(LineSettings, ChallengingCallersNeedsASecret) {
  LineSettings settings;
  std::string error;
  EXPECT_TRUE(CheckLineSettings(settings, error)) << error;
  settings.require_auth = true;
  EXPECT_FALSE(CheckLineSettings(settings, error));
  settings.secret = "x";
  EXPECT_TRUE(CheckLineSettings(settings, error)) << error;
  // The secret stays set, so the port above 65535 is the one thing left to refuse.
  settings.peer = "host:99999";
  EXPECT_FALSE(CheckLineSettings(settings, error));
}

}  // namespace
}  // namespace qxfax::iax2
