// The fixture of the end-to-end tests: a temporary folder with a memory
// image, a drive root holding \fax\config.fax, the built faxboard on it,
// and the built programs run against it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/process.h"

#include "tests/support/faxcmd_output.h"
#include "tests/support/noise.h"

namespace qxfax::test {

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts faxboard on the image named image in the folder; returns it
  // once it has said it is ready, or nullptr.
  // The fixture owns it and stops it at the end of the test.
  Process* StartBoard(std::vector<std::string> args, const std::string& image = "memory");
  // Stops a board as a user does; returns its exit status.
  int StopBoard(Process& board);

  // Starts faxcmd with arguments against image, with drive as its drive
  // root and the folder as its working directory.
  std::unique_ptr<Process> StartFaxcmd(std::vector<std::string> args,
                                       const std::string& image = "memory",
                                       const std::string& drive = "drive");
  struct Run {
    std::string out;
    int status;
  };
  // Runs faxcmd to its end; standard input stays open, and holds input.
  Run Faxcmd(std::vector<std::string> args, const std::string& input = "",
             const std::string& image = "memory", const std::string& drive = "drive");

  // Makes a drive root with an empty \fax\config.fax.
  void MakeDrive(const std::string& drive);
  void WriteFile(const std::string& name, const std::vector<uint8_t>& data);
  std::vector<uint8_t> ReadFile(const std::string& name);
  bool Exists(const std::string& name);
  std::string BoardLog();

  // faxcmd started from here on counts its idle steps this short: its
  // poll limit stays 65,536 polls, and a test that must wait it out takes
  // seconds instead of two minutes.
  void ShortIdleCounts() { idle_setting_ = "QXFAX_IDLE_MICROSECONDS=10"; }

  std::string dir_;
  std::vector<std::unique_ptr<Process>> boards_;
  std::string idle_setting_;
};

}  // namespace qxfax::test
