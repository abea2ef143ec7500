// faxcmd's CONFIG.FAX, through the program's own entry: any bytes as the
// file, then a send of an empty document to a board that takes it.
// Assumes nothing of the file. Never: a crash, more than the program's 130
// bytes asked of the file, a setting the board finds before INIT other
// than the file's byte over the built-in image (the image where the file
// is short), a header line that does not carry the identifier the record
// holds, or a run that does not end in exactly one final message after
// its trace lines.
#include <array>
#include <string>
#include <vector>

#include "board/codes.h"
#include "board/config_record.h"
#include "board/mailbox.h"
#include "faxcmd/faxcmd.h"
#include "fuzz/check.h"
#include "tests/support/fake_memory.h"
#include "tests/support/fakes.h"
#include "tests/support/faxcmd_output.h"
#include "tests/support/memory_files.h"
#include "tests/support/scripted_board.h"

using namespace qxfax;
using namespace qxfax::board;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  test::FakeMemory memory;
  test::ScriptedBoard scripted(memory, test::BOARD_SEGMENT);
  scripted.Answer(INIT, GOOD_INIT)
      .Answer(XMIT_INIT, BOARD_ACK)
      .Answer(PC_ACK, LOAD_DATA)
      .Answer(EOT, BOARD_ACK);
  test::MemoryFiles files;
  files.Put("\\fax\\config.fax", std::vector<uint8_t>(data, data + size));
  files.Put("empty.doc", {});
  test::FakeConsole console;
  test::FakeKeyboard keyboard;
  test::FakeIdle idle;
  faxcmd::Services services{memory, files, console, keyboard, idle};
  std::string tail = " 5551234 empty.doc\r";
  FUZZ_CHECK(faxcmd::RunFaxcmd(services, {tail.data(), tail.size()}) ==
             faxcmd::FAXCMD_EXIT_STATUS);

  // What the program holds: the file's bytes over the built-in image.
  std::array<uint8_t, FAXCMD_RECORD_LENGTH> record{};
  for (std::size_t i = 0; i < record.size(); ++i) record[i] = i < size ? data[i] : DefaultImage[i];

  FUZZ_CHECK(!files.read_sizes.empty() && files.read_sizes[0] == FAXCMD_RECORD_LENGTH);
  FUZZ_CHECK(files.OpenCount() == 0);
  FUZZ_CHECK(scripted.Finished());
  const test::Taken& init = scripted.TakenCodes().at(0);
  FUZZ_CHECK(init.code == INIT);
  FUZZ_CHECK(init.Byte(RECEIVE_SETTING) == ReceiveSetting(record));
  FUZZ_CHECK(init.Byte(AFTER_FONT) == 0);
  FUZZ_CHECK(init.Byte(SETTING_10) == record[REC_SETTING_10]);
  FUZZ_CHECK(init.Byte(SETTING_12) == record[REC_SETTING_12]);
  FUZZ_CHECK(init.Byte(SETTING_74) == record[REC_SETTING_74]);
  FUZZ_CHECK(init.Byte(SETTING_80) == SETTING_80_VALUE);
  FUZZ_CHECK(init.Byte(SETTING_83) == record[REC_SETTING_83]);

  // The header line goes with the PC_ACK after the dial: 32 blanks, the
  // identifier as it reads (the record keeps it backwards), 9 blanks.
  const test::Taken& header = scripted.TakenCodes().at(2);
  FUZZ_CHECK(header.code == PC_ACK);
  std::vector<uint8_t> line = header.TextArea();
  for (std::size_t i = 0; i < line.size(); ++i) {
    bool in_id = i >= 32 && i < 32 + STATION_ID_LENGTH;
    uint8_t expected = in_id ? record[REC_STATION_ID_LAST - (i - 32)] : ' ';
    FUZZ_CHECK(line[i] == expected);
  }

  std::string output = console.output;
  FUZZ_CHECK(test::TakeTraceLines(output) > 0);
  FUZZ_CHECK(test::IsFinalMessage(output));
  FUZZ_CHECK(output == "Transmit Ok\r\n");
  return 0;
}
