/*
 * Runs faxcmd over the rig's fakes; the board's answers must be queued before the run.
 */
#include "tests/faxcmd/rig.h"

#include "faxcmd/faxcmd.h"

namespace qxfax::test {

// Present but empty, so a run finds a configuration file without contents.
Rig::Rig() { files.Put(CONFIG_NAME, {}); }

ScriptedBoard& Rig::GoodReset() {
  return board.Answer(board::INIT, board::GOOD_INIT);
}

int Rig::Run(const std::string& tail) { return RunWith(files, tail); }

int Rig::RunWith(platform::Files& other_files, const std::string& tail) {
  faxcmd::Services services{memory, other_files, console, keyboard, idle};
  return faxcmd::RunFaxcmd(services, {tail.data(), tail.size()});
}

}  // namespace qxfax::test
