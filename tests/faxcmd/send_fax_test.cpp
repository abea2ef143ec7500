// Sending: blocks through DATA_BUFFER straight from the file, the codes
// that hand them over, and every way the exchange can fail.
#include "faxcmd/send_fax.h"

#include <gtest/gtest.h>

#include "board/codes.h"
#include "board/mailbox.h"
#include "board/results.h"
#include "tests/faxcmd/rig.h"

namespace qxfax::test {
namespace {

using namespace qxfax::board;

constexpr const char* kTail = " 5551234 letter.txt\r";

// A full block: the data buffer's length.
constexpr uint16_t FULL = DATA_BUFFER_LENGTH;

struct SizeCase {
  std::size_t file_size;
  std::vector<uint16_t> blocks;  // BLOCK_LENGTH of each block handed over
};

// The case by the file's size, so that the test's listed name is short and
// stable instead of the case's bytes.
void PrintTo(const SizeCase& c, std::ostream* out) { *out << c.file_size; }

class SendSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SendSizeTest, SendsTheFileInBlocksOfAtMost1960Bytes) {
  const SizeCase& c = GetParam();
  Rig rig;
  const std::vector<uint8_t> letter = Pattern(c.file_size, 9);
  rig.files.Put("letter.txt", letter);
  rig.GoodReset().Answer(XMIT_INIT, BOARD_ACK).Answer(PC_ACK, LOAD_DATA);
  for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) rig.board.Answer(PC_ACK, LOAD_DATA);
  rig.board.Answer(EOT, BOARD_ACK);

  EXPECT_EQ(rig.Run(kTail), faxcmd::FAXCMD_EXIT_STATUS);

  ASSERT_TRUE(rig.board.Finished());
  EXPECT_TRUE(rig.board.Unexpected().empty());
  std::string expected = ResetTrace() + Trace("xmit init", "board ack") + Trace("pc ack", "load data");
  for (std::size_t i = 0; i + 1 < c.blocks.size(); ++i) expected += Trace("pc ack", "load data");
  expected += Trace("eot", "board ack") + "Transmit Ok\r\n";
  EXPECT_EQ(rig.console.output, expected);

  // The codes after INIT, XMIT_INIT and the header's PC_ACK carry the blocks.
  const auto& taken = rig.board.TakenCodes();
  ASSERT_EQ(taken.size(), 3 + c.blocks.size());
  std::vector<uint8_t> sent;
  for (std::size_t i = 0; i < c.blocks.size(); ++i) {
    const Taken& t = taken[3 + i];
    EXPECT_EQ(t.code, i + 1 == c.blocks.size() ? EOT : PC_ACK) << "block " << i;
    EXPECT_EQ(t.block_length, c.blocks[i]) << "block " << i;
    std::vector<uint8_t> block = t.Block();
    sent.insert(sent.end(), block.begin(), block.end());
  }
  EXPECT_EQ(sent, letter);

  // One file read per block, each straight into the window, none copied by us.
  EXPECT_EQ(rig.files.read_sizes.size(), 1 + c.blocks.size());  // CONFIG.FAX first
  for (std::size_t i = 1; i < rig.files.read_sizes.size(); ++i) EXPECT_EQ(rig.files.read_sizes[i], DATA_BUFFER_LENGTH);
  std::size_t direct = 0;
  for (const Event& e : rig.memory.Transcript()) {
    if (e.access == Access::DIRECT) {
      ++direct;
      EXPECT_EQ(e.offset, DATA_BUFFER);
      EXPECT_EQ(e.length, DATA_BUFFER_LENGTH);
    }
    if (e.access == Access::COPY_IN) {
      EXPECT_LT(e.offset, DATA_BUFFER) << Describe(e);
    }
  }
  EXPECT_EQ(direct, c.blocks.size());
  EXPECT_EQ(rig.files.OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sizes, SendSizeTest,
                         ::testing::Values(SizeCase{0, {0}}, SizeCase{1, {1}}, SizeCase{FULL, {FULL, 0}},
                                           SizeCase{FULL + 1, {FULL, 1}}, SizeCase{2 * FULL, {FULL, FULL, 0}},
                                           SizeCase{5000, {FULL, FULL, 5000 - 2 * FULL}}),
                         [](const auto& info) { return std::to_string(info.param.file_size); });

TEST(SendFaxTest, AMissingFileEndsWithItsMessageAndPostsNothing) {
  // A file that is not there, and a name left empty (faxcmd 5551234 "").
  for (const char* tail : {kTail, " 5551234 \r"}) {
    Rig rig;
    rig.GoodReset();
    rig.memory.At(BOARD_SEGMENT, SETTING_7) = 0xAA;
    rig.memory.At(BOARD_SEGMENT, SETTING_8) = 0xAA;
    EXPECT_EQ(rig.Run(tail), faxcmd::FAXCMD_EXIT_STATUS);
    EXPECT_EQ(rig.console.output, ResetTrace() + "Can not open file\r\n") << tail;
    EXPECT_EQ(rig.board.PostedCodes(), std::vector<uint8_t>{INIT}) << tail;
    // Bytes 7 and 8 go in before the file is tried.
    EXPECT_EQ(rig.memory.At(BOARD_SEGMENT, SETTING_7), 0) << tail;
    EXPECT_EQ(rig.memory.At(BOARD_SEGMENT, SETTING_8), 0) << tail;
  }
}

// A board that answers wrong, or not at all, at each step of the exchange.
struct FailureCase {
  const char* name;
  std::size_t file_size;
  std::vector<Step> steps;  // after the reset
  uint8_t result;           // what the board leaves in RESULT
  std::string trace;        // the lines after the reset
  std::string message;
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class SendFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(SendFailureTest, EndsWithTheMessageOfTheOutcome) {
  const FailureCase& c = GetParam();
  Rig rig;
  rig.files.Put("letter.txt", Pattern(c.file_size));
  rig.GoodReset();
  for (const Step& s : c.steps) rig.board.Then(s);
  rig.memory.At(BOARD_SEGMENT, RESULT) = c.result;
  EXPECT_EQ(rig.Run(kTail), faxcmd::FAXCMD_EXIT_STATUS);
  EXPECT_EQ(rig.console.output, ResetTrace() + c.trace + c.message);
  EXPECT_TRUE(rig.board.Finished());
  EXPECT_TRUE(rig.board.Unexpected().empty());
  EXPECT_EQ(rig.files.OpenCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SendFailureTest,
    ::testing::Values(
        FailureCase{"dial_error", 10, {{XMIT_INIT, ERROR}}, 0x01,
                    Trace("xmit init", "error"), "Dialing Error\r\n"},
        FailureCase{"dial_timeout", 10, {{XMIT_INIT, std::nullopt}}, 0x01,
                    Trace("xmit init", "init"), "Dialing Error\r\n"},
        FailureCase{"header_refused", 10, {{XMIT_INIT, BOARD_ACK}, {PC_ACK, ERROR}}, 0x02,
                    Trace("xmit init", "board ack") + Trace("pc ack", "error"), "Load Error\r\n"},
        FailureCase{"block_refused", DATA_BUFFER_LENGTH,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {PC_ACK, BOARD_ACK}}, 0x02,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") +
                        Trace("pc ack", "board ack"),
                    "Load Error\r\n"},
        // The last block answered with anything but BOARD_ACK: RESULT says why.
        FailureCase{"eot_answered_load_data", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, LOAD_DATA}}, 0x03,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") +
                        Trace("eot", "load data"),
                    "Busy\r\n"},
        // A RESULT that tells of a good end is no reason for a failed last
        // block: the send failed, and says so as a failed load.
        FailureCase{"eot_result_receive_ok", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, ERROR}}, 0x8A,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "error"),
                    "Load Error\r\n"},
        FailureCase{"eot_result_transmit_ok", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, std::nullopt}}, 0x00,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "init"),
                    "Load Error\r\n"},
        // Our own codes are never the board's: 0xFF is what a window reads
        // when the board is gone, and it is no failed read of the file.
        FailureCase{"eot_result_cant_open", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, ERROR}}, SEND_CANT_OPEN,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "error"),
                    "Load Error\r\n"},
        FailureCase{"eot_result_dial_error", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, ERROR}}, SEND_DIAL_ERROR,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "error"),
                    "Load Error\r\n"},
        FailureCase{"eot_result_load_error", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, ERROR}}, SEND_LOAD_ERROR,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "error"),
                    "Load Error\r\n"},
        FailureCase{"eot_result_read_error_board_gone", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, 0xFF}}, SEND_READ_ERROR,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "init"),
                    "Load Error\r\n"},
        // A reason that is the board's own still names itself.
        FailureCase{"eot_result_no_pc_ack", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, ERROR}}, RESULT_NO_PC_ACK,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "error"),
                    "No PC Acknowledge\r\n"},
        FailureCase{"eot_result_without_message", 10,
                    {{XMIT_INIT, BOARD_ACK}, {PC_ACK, LOAD_DATA}, {EOT, std::nullopt}}, 0x42,
                    Trace("xmit init", "board ack") + Trace("pc ack", "load data") + Trace("eot", "init"),
                    "Unknown result 0x42\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SendFaxTest, AFailedReadPostsNothingForThatBlockAndLeavesBlockLength) {
  Rig rig;
  rig.files.Put("letter.txt", Pattern(5000));
  rig.files.good_reads = 2;  // CONFIG.FAX and the first block
  rig.GoodReset().Answer(XMIT_INIT, BOARD_ACK).Answer(PC_ACK, LOAD_DATA).Answer(PC_ACK, LOAD_DATA);
  rig.Run(kTail);
  EXPECT_EQ(rig.console.output, ResetTrace() + Trace("xmit init", "board ack") +
                                    Trace("pc ack", "load data") + Trace("pc ack", "load data") +
                                    "File Read Error\r\n");
  EXPECT_TRUE(rig.board.Finished());
  EXPECT_EQ(rig.memory.CommandWrites(), 5u);  // INIT, IDLE, XMIT_INIT, two PC_ACK
  EXPECT_EQ(rig.board.Window().ReadWord(BLOCK_LENGTH), DATA_BUFFER_LENGTH);
  EXPECT_EQ(rig.files.OpenCount(), 0u);
}

// SendFax called directly, for the arguments faxcmd itself never varies.
struct DirectRig : Rig {
  std::array<uint8_t, 61> header{};
};

TEST(SendFaxTest, ANumberOf60CharactersFillsTheTextAreaWithItsZeroByteLast) {
  DirectRig rig;
  rig.files.Put("f", {});
  rig.header.fill('h');
  std::string number(60, '7');
  rig.board.Answer(XMIT_INIT, BOARD_ACK).Answer(PC_ACK, LOAD_DATA).Answer(EOT, BOARD_ACK);
  faxcmd::Session s = rig.Session();
  EXPECT_EQ(faxcmd::SendFax(s, number.c_str(), rig.header, "f", 0, EOT), 0);
  std::vector<uint8_t> dialled = rig.board.TakenCodes()[0].TextArea();
  EXPECT_EQ(std::string(dialled.begin(), dialled.end() - 1), number);
  EXPECT_EQ(dialled.back(), 0);
  // The header covers the number whole, with no terminator of its own.
  std::vector<uint8_t> header = rig.board.TakenCodes()[1].TextArea();
  EXPECT_EQ(std::string(header.begin(), header.end()), std::string(61, 'h'));
}

TEST(SendFaxTest, ANumberTooLongForTheTextAreaIsNotDialled) {
  DirectRig rig;
  rig.files.Put("f", {});
  std::string number(61, '7');
  faxcmd::Session s = rig.Session();
  EXPECT_EQ(faxcmd::SendFax(s, number.c_str(), rig.header, "f", 0, EOT), SEND_DIAL_ERROR);
  EXPECT_EQ(rig.memory.CommandWrites(), 0u);
  for (const Event& e : rig.memory.Transcript()) {
    EXPECT_FALSE(e.access == Access::COPY_IN && e.offset == TEXT_AREA) << Describe(e);
  }
  EXPECT_EQ(rig.files.OpenCount(), 0u);
}

TEST(SendFaxTest, AShortNumberReplacesOnlyTheBytesItCovers) {
  DirectRig rig;
  rig.files.Put("f", {});
  for (uint16_t i = 0; i < TEXT_AREA_LENGTH; ++i) rig.memory.At(BOARD_SEGMENT, TEXT_AREA + i) = '#';
  rig.board.Answer(XMIT_INIT, ERROR);
  faxcmd::Session s = rig.Session();
  EXPECT_EQ(faxcmd::SendFax(s, "123", rig.header, "f", 0x1234, EOT), SEND_DIAL_ERROR);
  std::vector<uint8_t> text = rig.board.TakenCodes()[0].TextArea();
  EXPECT_EQ(std::string(text.begin(), text.begin() + 4), std::string("123\0", 4));
  EXPECT_EQ(std::string(text.begin() + 4, text.end()), std::string(57, '#'));
  EXPECT_EQ(rig.board.TakenCodes()[0].Byte(SETTING_8), 0x34);  // the low 8 bits
}

// Without a number the routine starts with the first block; a final code
// other than EOT is to be answered with LOAD_DATA.
TEST(SendFaxTest, TheFinalCodeDecidesTheAnswerExpected) {
  struct Case {
    uint8_t final_code;
    uint8_t answer;
    uint16_t outcome;
  };
  const Case kCases[] = {
      {EOT, BOARD_ACK, 0}, {EOT, LOAD_DATA, 0x89}, {PC_ACK, LOAD_DATA, 0}, {PC_ACK, BOARD_ACK, 0x89},
  };
  for (const Case& c : kCases) {
    DirectRig rig;
    rig.files.Put("font", Pattern(100));
    rig.memory.At(BOARD_SEGMENT, RESULT) = 0x89;
    rig.board.Answer(c.final_code, c.answer);
    faxcmd::Session s = rig.Session();
    EXPECT_EQ(faxcmd::SendFax(s, nullptr, rig.header, "font", 0, c.final_code), c.outcome)
        << int{c.final_code} << " answered " << int{c.answer};
    ASSERT_EQ(rig.board.TakenCodes().size(), 1u);
    EXPECT_EQ(rig.board.TakenCodes()[0].Block(), Pattern(100));
  }
}

}  // namespace
}  // namespace qxfax::test
