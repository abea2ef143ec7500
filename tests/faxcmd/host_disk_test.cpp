// Receptions onto the host's own file system, where the disk, not a fake,
// refuses: a full device and a name that cannot be created.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "board/codes.h"
#include "board/mailbox.h"
#include "platform/linux/host_files.h"
#include "tests/faxcmd/rig.h"

namespace qxfax::test {
namespace {

namespace fs = std::filesystem;
using namespace qxfax::board;

class HostDiskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/faxcmd-disk-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    drive_ = pattern;
    fs::create_directories(drive_ / "fax");
    std::ofstream(drive_ / "fax" / "config.fax").put('\0');
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(drive_, ignored);
  }

  // A call with one block of data, ended by EOT.
  void OneCall(Rig& rig) {
    rig.GoodReset()
        .Then({IDLE, RECV_INIT})
        .Deliver(PC_ACK, EOT, Pattern(1500))
        .Answer(PC_ACK, BOARD_ACK);
  }

  fs::path drive_;
};

TEST_F(HostDiskTest, AFullDeviceIsAFailedWrite) {
  fs::create_symlink("/dev/full", drive_ / "fax" / "receive.1");
  Rig rig;
  OneCall(rig);
  linux::HostFiles files(drive_.string());
  rig.RunWith(files, " r\r");
  EXPECT_EQ(rig.console.output, ResetTrace() + Trace("pc ack", "eot") + "File Write Error\r\n");
}

TEST_F(HostDiskTest, ANameThatCannotBeCreatedEndsTheReceptionUnacknowledged) {
  // A folder where the file should go: no file of that name can be made.
  fs::create_directories(drive_ / "fax" / "receive.1");
  Rig rig;
  OneCall(rig);
  linux::HostFiles files(drive_.string());
  rig.RunWith(files, " r\r");
  EXPECT_EQ(rig.console.output, ResetTrace() + "Can not create file\r\n");
  EXPECT_EQ(rig.memory.CommandWrites(), 2u);
}

}  // namespace
}  // namespace qxfax::test
