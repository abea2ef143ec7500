// demokit's CONFIG.FAX, through the program's own entry: any bytes as the
// file, then the transmission chosen from the menu, which the board
// refuses with ERROR, and Esc.
// Assumes nothing of the file. Never: a crash, a run that does not end
// with status 0, more than the record's 134 bytes asked of the file, an
// empty file taken as a record, a board posted to without one, or a
// transmission setting other than the file's byte (0 where the file is
// short).
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/config_record.h"
#include "board/mailbox.h"
#include "demokit/demokit.h"
#include "fuzz/check.h"
#include "platform/keyboard.h"
#include "tests/support/fake_memory.h"
#include "tests/support/fake_screen.h"
#include "tests/support/fakes.h"
#include "tests/support/memory_files.h"
#include "tests/support/scripted_board.h"

using namespace qxfax;
using namespace qxfax::board;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  test::FakeMemory memory;
  test::ScriptedBoard scripted(memory, test::BOARD_SEGMENT);
  scripted.Answer(INIT, GOOD_INIT).Answer(XMIT_INIT, ERROR).Answer(ERROR_CLEAR, IDLE);
  test::MemoryFiles files;
  files.Put("config.fax", std::vector<uint8_t>(data, data + size));
  files.Put("testfax.doc", {});
  test::FakeConsole console;
  test::FakeKeyboard keyboard;
  // Any key at the prompt, then the menu's second entry, the transmission;
  // the keyboard gives Esc once these are used up.
  keyboard.PressChar(' ');
  keyboard.PressExtended(platform::SCAN_DOWN);
  keyboard.PressChar(platform::KEY_ENTER);
  test::FakeScreen screen;
  test::FakeTicks ticks;
  demokit::Services services{memory, files, console, keyboard, screen, ticks};
  FUZZ_CHECK(demokit::DemokitMain(services, "5551234") == 0);

  FUZZ_CHECK(!files.read_sizes.empty() && files.read_sizes[0] == CONFIG_RECORD_LENGTH);
  FUZZ_CHECK(files.OpenCount() == 0);
  std::vector<uint8_t> posted = scripted.PostedCodes();
  if (size == 0) {
    FUZZ_CHECK(console.output == "\r\nError reading CONFIG.FAX\r\n");
    FUZZ_CHECK(posted.empty());
    return 0;
  }
  // The record: the file's first bytes, zeros past a short file.
  ConfigRecord record{};
  for (std::size_t i = 0; i < record.size() && i < size; ++i) record[i] = data[i];
  const test::Taken* dial = nullptr;
  for (const test::Taken& taken : scripted.TakenCodes()) {
    if (taken.code == XMIT_INIT) dial = &taken;
  }
  FUZZ_CHECK(dial != nullptr);
  FUZZ_CHECK(dial->Byte(SETTING_10) == record[REC_SETTING_10]);
  FUZZ_CHECK(dial->Byte(SETTING_83) == record[REC_SETTING_83]);
  FUZZ_CHECK(dial->Byte(SETTING_74) == record[REC_SETTING_74]);
  FUZZ_CHECK(dial->Byte(SETTING_80) == SETTING_80_VALUE);
  return 0;
}
