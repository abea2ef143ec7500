/*
 * Turns the DOS command tail into an Options. ParseOptions cuts the tail at blanks, matches each
 * word against the options without regard to case, and passes the text behind the colon to a
 * parser for its kind. The first word that does not fit ends the parse with a message; what
 * earlier words set stays in options, which therefore count only when nullptr comes back.
 */
#include "emulator/dos/options.h"

#include "board/locate.h"
#include "board/phases.h"
#include "platform/keyboard.h"

namespace qxfax::boardtsr {

// DOS's print-string call stops at "$", so the text ends with one and can hold no other.
const char USAGE[] =
    "usage: BOARDTSR [/SEG:hhhh] [/INIT:answer] [/DIAL:fault] [/CUT:n]\r\n"
    "                [/CALL:file]... [/FROM:id] [/REMOTE:id] [/KEYS:k,k,...]\r\n"
    "       BOARDTSR /U\r\n"
    "Installs a test fax board at segment hhhh (d000): /INIT: good, bad-ram, bad-rom,\r\n"
    "board-fault or none answers INIT; /DIAL: no-dial-tone, no-carrier or busy fails\r\n"
    "each call; /CUT: cuts each call after n blocks; each /CALL: file is one stretch\r\n"
    "of a call offered to the program; /FROM: and /REMOTE: are the caller's and the\r\n"
    "far end's identifiers (_ for a blank); /KEYS: hands programs these keys (enter,\r\n"
    "esc, up, down, space, or one character) as they ask.\r\n"
    "/U writes what the board received (FAXn.BIN, FONTn.BIN, SCREENn.BIN, BOARD.TXT)\r\n"
    "and removes the board.\r\n$";
static_assert(board::DEFAULT_SEGMENT == 0xD000, "the usage names the default segment");

namespace {

// A stretch of the command tail with no NUL behind it, so length alone bounds it.
struct Word {
  const char* text;
  std::size_t length;
};

struct NamedKey {
  const char* name;
  uint16_t key;  // scan code high, character low
};
// The arrow keys carry 0 as their character, so only the scan code tells them apart.
constexpr NamedKey KEY_NAMES[] = {
    {"enter", 0x1C0D}, {"esc", platform::BIOS_ESC}, {"up", 0x4800}, {"down", 0x5000}, {"space", 0x3920},
};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

// Both must end together: "/u" matches "/U" but not "/us".
bool Same(Word word, const char* text) {
  std::size_t i = 0;
  for (; i < word.length && text[i] != '\0'; ++i) {
    if (Lower(word.text[i]) != Lower(text[i])) return false;
  }
  return i == word.length && text[i] == '\0';
}

// Returns the value behind "/NAME:" when word is that option.
bool Option(Word word, const char* name, Word& value) {
  std::size_t i = 0;
  while (name[i] != '\0') {
    if (i >= word.length || Lower(word.text[i]) != Lower(name[i])) return false;
    ++i;
  }
  // This may be empty, as for a bare "/SEG:"; "/SEG:d000" leaves "d000".
  value = {word.text + i, word.length - i};
  return true;
}

// value is left alone when no row matches.
template <typename Table>
bool Lookup(const Table& table, Word word, uint8_t& value) {
  for (const auto& row : table) {
    if (Same(word, row.name)) {
      value = row.value;
      return true;
    }
  }
  return false;
}

// An identifier of at most 20 characters, blank-filled; "_" stands for a
// blank, which a command tail cannot carry inside a word.
bool StationId(Word word, uint8_t (&id)[board::STATION_ID_LENGTH]) {
  // A longer word is refused, not cut; "A_B" becomes A, blank, B and 17 more blanks.
  if (word.length > board::STATION_ID_LENGTH) return false;
  for (std::size_t i = 0; i < board::STATION_ID_LENGTH; ++i) {
    char c = i < word.length ? word.text[i] : ' ';
    id[i] = static_cast<uint8_t>(c == '_' ? ' ' : c);
  }
  return true;
}

bool Number(Word word, uint16_t base, uint16_t& value) {
  // Five digits are enough for 65535 and keep total within 0xFFFFF, so it cannot overflow before
  // the range check; "d000" in base 16 gives 53248.
  if (word.length == 0 || word.length > 5) return false;
  uint32_t total = 0;
  for (std::size_t i = 0; i < word.length; ++i) {
    char c = Lower(word.text[i]);
    // Other characters become 0xFF, which is above both bases in use, so the next test refuses
    // them as it does a letter in a decimal number.
    uint16_t digit = c >= '0' && c <= '9'   ? static_cast<uint16_t>(c - '0')
                     : c >= 'a' && c <= 'f' ? static_cast<uint16_t>(c - 'a' + 10)
                                            : 0xFF;
    if (digit >= base) return false;
    total = total * base + digit;
  }
  if (total > 0xFFFF) return false;
  value = static_cast<uint16_t>(total);
  return true;
}

// Appends, so a second /KEYS: adds to the first under the same limit. "enter,x" stores 0x1C0D and
// 0x0078; an empty name before a comma is refused.
bool ParseKeys(Word list, Keys& keys) {
  std::size_t at = 0;
  while (at < list.length) {
    std::size_t end = at;
    while (end < list.length && list.text[end] != ',') ++end;
    Word name{list.text + at, end - at};
    if (keys.count == MAX_KEYS || name.length == 0) return false;
    uint16_t key = 0;
    for (const auto& row : KEY_NAMES) {
      if (Same(name, row.name)) key = row.key;
    }
    // The cast keeps a character above 127 from being sign-extended into the scan code's byte.
    if (key == 0 && name.length == 1) key = static_cast<uint8_t>(name.text[0]);
    if (key == 0) return false;
    keys.keys[keys.count++] = key;
    at = end + 1;
  }
  return keys.count > 0;
}

bool Blank(char c) { return c == ' ' || c == '\t'; }
bool End(char c) { return c == '\r' || c == '\0'; }

}  // namespace

// A tail without words succeeds with the defaults. A repeated option replaces the earlier one,
// except /CALL: and /KEYS:, which add up.
const char* ParseOptions(std::span<const char> tail, Options& options) {
  StationId({board::UNKNOWN_CALLER, sizeof board::UNKNOWN_CALLER - 1}, options.caller);
  std::size_t at = 0;
  for (;;) {
    while (at < tail.size() && Blank(tail[at])) ++at;
    if (at == tail.size() || End(tail[at])) break;
    std::size_t start = at;
    while (at < tail.size() && !Blank(tail[at]) && !End(tail[at])) ++at;
    Word word{tail.data() + start, at - start};
    Word value{};
    if (Same(word, "/u")) {
      options.uninstall = true;
    } else if (Option(word, "/seg:", value)) {
      uint16_t segment = 0;
      if (!Number(value, 16, segment) || !board::IsBoardSegment(segment)) {
        return "boardtsr: /SEG: programs look for the board only at 8000, 8080, ... ef80\r\n$";
      }
      options.segment = segment;
    } else if (Option(word, "/init:", value)) {
      // Silence is tested first, skips the table and leaves init_answer as it was.
      options.faults.answers_init = !Same(value, board::NO_INIT_ANSWER);
      if (options.faults.answers_init && !Lookup(board::InitAnswerNames, value, options.faults.init_answer)) {
        return "boardtsr: /INIT: good, bad-ram, bad-rom, board-fault or none\r\n$";
      }
    } else if (Option(word, "/dial:", value)) {
      if (!Lookup(board::DialFaultNames, value, options.faults.dial_result)) {
        return "boardtsr: /DIAL: no-dial-tone, no-carrier or busy\r\n$";
      }
    } else if (Option(word, "/cut:", value)) {
      if (!Number(value, 10, options.faults.cut_after)) return "boardtsr: /CUT: a number of blocks\r\n$";
      // A count of 0 is accepted, so a separate flag tells it from no cut at all.
      options.faults.cuts = true;
    } else if (Option(word, "/call:", value)) {
      // Tested before a slot is taken, so call_files never passes the array's end.
      if (options.call_files == MAX_CALL_FILES) return "boardtsr: at most 8 /CALL: files\r\n$";
      if (value.length == 0 || value.length > NAME_MAX) return "boardtsr: /CALL: a file name\r\n$";
      char* name = options.call_file[options.call_files++];
      for (std::size_t i = 0; i < value.length; ++i) name[i] = value.text[i];
      name[value.length] = '\0';
    } else if (Option(word, "/from:", value)) {
      if (!StationId(value, options.caller)) return "boardtsr: /FROM: at most 20 characters\r\n$";
    } else if (Option(word, "/remote:", value)) {
      if (!StationId(value, options.remote_id)) return "boardtsr: /REMOTE: at most 20 characters\r\n$";
      // remote_id gets no default, so this flag tells whether it was filled in.
      options.remote_id_given = true;
    } else if (Option(word, "/keys:", value)) {
      if (!ParseKeys(value, options.keys)) {
        return "boardtsr: /KEYS: at most 16 of enter, esc, up, down, space or one character\r\n$";
      }
    } else {
      return USAGE;
    }
  }
  return nullptr;
}

}  // namespace qxfax::boardtsr
