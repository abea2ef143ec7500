// What the interop tests share: a folder of their own, iaxmodem started on
// a configuration, ports and a pty of the test's own (so tests run side by side
// and never touch a user's modems), efax started on it, our endpoint and a
// t30 call run on the real clock, and every process stopped by its PID,
// also when a test fails.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "iax2/endpoint.h"
#include "t30/events.h"
#include "t30/fax_call.h"
#include "tests/interop/fax_tiff.h"
#include "tests/interop/line_claim.h"

namespace qxfax::test {

// A process started by a test, stopped by its PID when it goes.
class Child {
 public:
  Child() = default;
  ~Child() { Stop(); }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Starts argv in folder with standard output and error into log.
  // Returns false, with error, when it cannot start.
  bool Start(const std::vector<std::string>& argv, const std::string& folder,
             const std::string& log, std::string& error);
  // Returns whether it has ended (its status in exit_status).
  bool Ended();
  // Waits up to seconds for it to end. Returns whether it did.
  bool Wait(double seconds);
  // SIGTERM, then SIGKILL if it lingers; reaps it.
  void Stop();
  // SIGKILL at once, as a program that dies or a line that is pulled;
  // reaps it.
  void Kill();
  int exit_status = -1;

 private:
  pid_t pid_ = -1;
};

// Everything one call end reported.
struct CallReports {
  std::vector<t30::PhaseB> phase_b;
  std::vector<t30::PageReport> pages;
  std::vector<t30::CallEnd> ends;
  t30::CallObserver Observer();
};

// How a run of our end went.
struct LineRun {
  bool answered = false;
  double seconds = 0;  // from the start of the run to its end
  std::string end_reason;
};

class InteropTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  // Starts an iaxmodem named name on port, calling 127.0.0.1:server_port;
  // waits until its pty is there. Returns the pty's path, empty (with a
  // test failure) when it does not start.
  std::string StartModem(const std::string& name, uint16_t port, uint16_t server_port);
  // Runs our endpoint with call on the real clock until both are over or
  // seconds pass: answering a call that rings, hanging up once T.30 is done.
  LineRun RunLine(iax2::Endpoint& endpoint, uint16_t listen_port, t30::AudioCall& call,
                  double seconds);
  // The contents of a log, for a failure message.
  std::string ReadLog(const std::string& name) const;

  std::string dir_;
  // The test's ports and pty, claimed as it starts.
  LineClaim line_;
  Child modem_;
  Child efax_;
  std::vector<std::string> endpoint_log_;
};

// Starts an iaxmodem named name in folder (its configuration, log and pty
// there) on port, calling 127.0.0.1:server_port, as modem; waits until its
// pty is there. Returns the pty's path, empty (with a test failure) when it
// does not start.
std::string StartIaxModem(Child& modem, const std::string& folder, const std::string& name,
                          uint16_t port, uint16_t server_port);
// Returns the contents of the file at path ("" when there is none).
std::string ReadText(const std::string& path);

// Fails the test, naming the Debian package, when program is not on PATH.
::testing::AssertionResult Installed(const std::string& program, const std::string& package);

}  // namespace qxfax::test
