// boardtsr.com's command tail: what to install, or the request to write
// back what the board received and leave.
#pragma once

#include <cstdint>
#include <span>

#include "board/locate.h"
#include "emulator/dos/resident.h"

namespace qxfax::boardtsr {

constexpr uint8_t MAX_CALL_FILES = MAX_STRETCHES;
constexpr std::size_t NAME_MAX = 79;

struct Options {
  bool uninstall = false;
  uint16_t segment = board::DEFAULT_SEGMENT;
  Faults faults;
  bool remote_id_given = false;
  uint8_t remote_id[board::STATION_ID_LENGTH];
  uint8_t caller[board::STATION_ID_LENGTH];
  uint8_t call_files = 0;
  char call_file[MAX_CALL_FILES][NAME_MAX + 1];
  Keys keys{};
};

// Reads the tail into options. Returns nullptr, or the "$"-ended message
// that says what is wrong with it.
const char* ParseOptions(std::span<const char> tail, Options& options);

// The usage text, "$"-ended.
extern const char USAGE[];

}  // namespace qxfax::boardtsr
