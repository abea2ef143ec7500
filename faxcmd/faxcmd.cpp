#include "faxcmd/faxcmd.h"

#include <array>

#include "board/codes.h"
#include "board/config_record.h"
#include "board/locate.h"
#include "board/mailbox.h"
#include "faxcmd/command_tail.h"
#include "faxcmd/messages.h"
#include "faxcmd/receive_fax.h"
#include "faxcmd/receive_file_name.h"
#include "faxcmd/report.h"
#include "faxcmd/send_command.h"
#include "faxcmd/send_fax.h"
#include "faxcmd/session.h"
#include "platform/files.h"

namespace qxfax::faxcmd {

namespace {

constexpr std::size_t HEADER_LEAD = 32;  // blanks before the identifier
constexpr std::size_t HEADER_TAIL = 9;   // blanks behind it
static_assert(HEADER_LEAD + board::STATION_ID_LENGTH + HEADER_TAIL == HEADER_LINE_LENGTH);

using Settings = std::array<uint8_t, board::FAXCMD_RECORD_LENGTH>;

// Everything the run keeps from start-up on.
struct Program {
  Settings settings{};
  std::array<uint8_t, board::STATION_ID_LENGTH> StationId{};
  std::array<uint8_t, HEADER_LINE_LENGTH> HeaderLine{};
};

// Returns the message to end with, or nullptr when the settings are loaded.
const char* LoadSettings(platform::Files& files, Settings& settings) {
  // Whatever the file does not reach keeps the built-in image.
  for (std::size_t i = 0; i < settings.size(); ++i) settings[i] = board::DefaultImage[i];
  platform::ScopedFile file(files, files.Open(CONFIG_FILE));
  if (!file.IsOpen()) return MSG_NO_CONFIG;
  // Closed by the guard before the caller prints a message.
  return file.Read(settings) < 0 ? MSG_CONFIG_READ : nullptr;
}

// The settings bytes go in before INIT, in this order, so that the board
// finds them all in place when it resets.
void ProgramBoard(board::Mailbox& mailbox, const Settings& settings) {
  mailbox.Write(board::RECEIVE_SETTING, board::ReceiveSetting(settings));
  mailbox.Write(board::AFTER_FONT, 0);
  mailbox.Write(board::SETTING_10, settings[board::REC_SETTING_10]);
  mailbox.Write(board::SETTING_74, settings[board::REC_SETTING_74]);
  mailbox.Write(board::SETTING_80, board::SETTING_80_VALUE);
  mailbox.Write(board::SETTING_83, settings[board::REC_SETTING_83]);
  mailbox.Write(board::SETTING_12, settings[board::REC_SETTING_12]);
}

void BuildHeaderLine(Program& program) {
  program.HeaderLine.fill(' ');
  for (std::size_t i = 0; i < board::STATION_ID_LENGTH; ++i) {
    program.HeaderLine[HEADER_LEAD + i] = program.StationId[i];
  }
}

// One reception of one or more stretches; returns nothing, prints the one
// final message.
void ReceiveAll(Session& session, const Program& program) {
  std::array<uint8_t, STATION_BUFFER_LENGTH> station{};
  for (std::size_t i = 0; i < board::STATION_ID_LENGTH; ++i) station[i] = program.StationId[i];
  ReceiveFileName name;
  ReceiveOutcome outcome = ReceiveFax(session, name.Text(), station, RECEIVE_WAIT);
  while (outcome.end == ReceiveEnd::STRETCH_DONE) {
    name.Advance();
    outcome = ReceiveFax(session, name.Text(), station, RECEIVE_CONTINUE);
  }
  platform::PrintString(session.console, ReceptionMessage(outcome));
}

// Returns the final message of start-up, or nullptr when the board is
// reset and idle.
const char* StartBoard(Session& session, const Services& services, Program& program) {
  if (const char* failure = LoadSettings(services.files, program.settings)) return failure;
  ProgramBoard(session.mailbox, program.settings);
  board::StationIdFromRecord(program.settings, program.StationId);
  BuildHeaderLine(program);
  if (PostAndWait(session, board::INIT) != board::GOOD_INIT) return MSG_INIT_FAILED;
  Post(session, board::IDLE);
  return nullptr;
}

}  // namespace

int RunFaxcmd(const Services& services, std::span<const char> command_tail) {
  uint16_t segment = board::LocateBoard(services.memory, 0);
  if (segment == 0) {
    platform::PrintString(services.console, MSG_NO_BOARD);
    return FAXCMD_EXIT_STATUS;
  }
  board::Mailbox mailbox(services.memory, segment);
  Session session{mailbox, services.files, services.console, services.keyboard, services.idle};

  Program program;
  if (const char* failure = StartBoard(session, services, program)) {
    platform::PrintString(services.console, failure);
    return FAXCMD_EXIT_STATUS;
  }

  // The tail is looked at only now: even a useless command line resets the
  // board.
  CommandLine line = ParseCommandTail(command_tail);
  switch (line.request) {
    case Request::RECEIVE:
      ReceiveAll(session, program);
      break;
    case Request::SEND:
      ReportResult(services.console,
                   SendFax(session, line.PhoneNumber.data(), program.HeaderLine,
                           line.SendFileName.data(), 0, board::EOT));
      break;
    case Request::USAGE:
      platform::PrintString(services.console, MSG_USAGE);
      break;
  }
  return FAXCMD_EXIT_STATUS;
}

}  // namespace qxfax::faxcmd
