#include "tests/faxcmd/rig.h"

#include "faxcmd/faxcmd.h"

namespace qxfax::test {

std::string Trace(const std::string& sent, const std::string& response) {
  return "Command sent: " + sent + "\t\tResponse: " + response + "\r\n";
}

std::string ResetTrace() { return Trace("init", "good init") + Trace("idle", "idle"); }

std::vector<uint8_t> Pattern(std::size_t n, uint8_t seed) {
  std::vector<uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251 + seed) & 0xFF);
  return bytes;
}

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
