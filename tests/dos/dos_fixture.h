// The fixture of the DOS tests: the end-to-end fixture's folder, image and
// Linux programs, and beside them a folder that is DOSBox's drive C:, with
// \FAX\CONFIG.FAX and the .COM programs of the DOS build.
#pragma once

#include <string>
#include <vector>

#include "tests/dos/dosbox.h"
#include "tests/e2e/end_to_end.h"

namespace qxfax::test {

class DosEndToEnd : public EndToEnd {
 protected:
  static constexpr const char* DRIVE = "dos";  // under the test's folder
  // A faxcmd run takes DOSBox about a second, a demokit run up to twenty
  // (its one-second steps); a loaded machine gets six times that.
  static constexpr int DOSBOX_SECONDS = 120;

  void SetUp() override;
  void TearDown() override;

  // The drive's path for a DOS name such as "FAX\RECEIVE.1".
  std::string OnDrive(const std::string& dos_name) const;
  // Runs the lines in DOSBox; returns whether it ran them to the end.
  bool Dos(const std::vector<std::string>& lines);
  // A file on the drive, or "(missing)" for failure messages.
  std::string DriveText(const std::string& dos_name);

  DosRun last_;
};

}  // namespace qxfax::test
