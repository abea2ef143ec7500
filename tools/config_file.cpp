/*
 * Turns choices into the bytes of a CONFIG.FAX record, and turns a file's bytes back into a
 * readable table. BuildRecord starts from the default image, lays the named choices over it and
 * then the raw OFFSET=VALUE settings, stopping at the first bad one. ShowRecord lays the file over
 * two different backgrounds, one for each program, and walks a table of fields whose function
 * pointers format a value from whichever record they are handed. No state is kept between calls.
 */
#include "tools/config_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace qxfax::tools {

namespace {

using namespace board;

// Returns a whole number written in decimal, or in hexadecimal after 0x;
// nothing for any other text. A leading zero is decimal, as a user counting
// bytes means it, never C's octal: 010 is ten.
std::optional<unsigned long> Number(const std::string& text) {
  // The size test leaves a bare "0x" to the decimal branch, where the x makes it fail.
  bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  std::string digits = hex ? text.substr(2) : text;
  auto is_digit = [hex](char c) {
    return hex ? std::isxdigit(static_cast<unsigned char>(c)) != 0
               : std::isdigit(static_cast<unsigned char>(c)) != 0;
  };
  // all_of holds for an empty range, so empty text needs its own test. Signs and blanks fail here
  // too, which is why "-1" is no number.
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), is_digit)) return std::nullopt;
  // Held at a ceiling above every bound, so that a long number stays too big
  // instead of wrapping round to a small one.
  constexpr unsigned long CEILING = 1UL << 32;
  unsigned long value = 0;
  for (char c : digits) {
    unsigned long digit = std::isdigit(static_cast<unsigned char>(c)) != 0
                              ? static_cast<unsigned long>(c - '0')
                              : static_cast<unsigned long>(std::tolower(c) - 'a' + 10);
    // Capping at every step keeps the product small, and once the ceiling is reached the value
    // stays there. 0x71 goes 7, then 7 * 16 + 1 = 113.
    value = std::min(CEILING, value * (hex ? 16 : 10) + digit);
  }
  return value;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02x", value);
  return text;
}

// One field a program reads: its name, and how its value reads from a record.
struct Field {
  const char* name;
  bool faxcmd;
  bool demokit;
  std::string (*show)(const ConfigRecord& record);
};

// The quotes make trailing blanks visible, such as those BuildRecord pads with. A byte outside
// printable ASCII becomes a four-character escape, so twenty of them give 82 characters with the
// quotes.
std::string StationIdText(const ConfigRecord& record) {
  std::array<uint8_t, REC_STATION_ID_LENGTH> id{};
  StationIdFromRecord(record, id);
  std::string text = "\"";
  for (uint8_t c : id) {
    if (c >= 0x20 && c < 0x7F) {
      text += static_cast<char>(c);
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      text += escape;
    }
  }
  return text + "\"";
}

// The offset is a template argument, so that each instance is a plain function that fits
// Field::show.
template <uint16_t OFFSET>
std::string Byte(const ConfigRecord& record) {
  return Hex(record[OFFSET]);
}

// Unlike Byte, this shows a value that ReceiveSetting works out from the record, not one read at a
// fixed offset.
std::string ByteSix(const ConfigRecord& record) { return Hex(ReceiveSetting(record)); }

// Any value but zero counts as pulse, though BuildRecord itself stores only 1 or 0.
std::string DialLetter(const ConfigRecord& record) {
  return Hex(record[REC_PULSE_DIAL]) + (record[REC_PULSE_DIAL] != 0 ? " (P, pulse)" : " (T, tone)");
}

// The byte has a negative sense: zero means that the program waits for the tone.
std::string WaitLetter(const ConfigRecord& record) {
  return Hex(record[REC_NO_DIAL_TONE_WAIT]) +
         (record[REC_NO_DIAL_TONE_WAIT] != 0 ? " (blank, no wait)" : " (W, wait for dial tone)");
}

// Rows print in this order. The two flags are faxcmd, then demokit; a program whose flag is false
// gets "-" in its column.
const Field Fields[] = {
    {"station identifier, bytes 23 down to 4", true, false, StationIdText},
    {"byte 98, into mailbox byte 10", true, true, Byte<REC_SETTING_10>},
    {"byte 99, into mailbox byte 83", true, true, Byte<REC_SETTING_83>},
    {"byte 104, byte 106 feeds mailbox byte 6", true, false, Byte<REC_USE_RECEIVE_SETTING>},
    {"byte 106, receive setting", true, false, Byte<REC_RECEIVE_SETTING>},
    {"mailbox byte 6 before INIT", true, false, ByteSix},
    {"byte 110, dialling", false, true, DialLetter},
    {"byte 111, dial tone", false, true, WaitLetter},
    {"byte 113, into mailbox byte 12", true, false, Byte<REC_SETTING_12>},
    {"byte 117, into mailbox byte 74", true, true, Byte<REC_SETTING_74>},
};

// Longer text is returned whole, never cut, so a station identifier full of escapes pushes the
// demokit column to the right.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

std::optional<ConfigRecord> BuildRecord(const RecordChoices& choices, std::string& error) {
  ConfigRecord record = DefaultImage;
  if (choices.station_id) {
    const std::string& id = *choices.station_id;
    if (id.size() > REC_STATION_ID_LENGTH) {
      error = "--station-id: " + std::to_string(id.size()) + " characters; at most 20";
      return std::nullopt;
    }
    // Stored reversed: the identifier's first character is byte 23. A
    // shorter one is filled with blanks, as the far end would print it.
    for (int i = 0; i < REC_STATION_ID_LENGTH; ++i) {
      // For "AB", byte 23 takes A, byte 22 takes B, and bytes 21 down to 4 take blanks.
      record[REC_STATION_ID_LAST - i] =
          i < static_cast<int>(id.size()) ? static_cast<uint8_t>(id[i]) : ' ';
    }
  }
  // With no choice made, the default image's byte stands; false is a choice too and stores 0.
  if (choices.pulse) record[REC_PULSE_DIAL] = *choices.pulse ? 1 : 0;
  if (choices.no_dial_tone_wait) record[REC_NO_DIAL_TONE_WAIT] = 1;
  // These run after the named choices, so "110=0" overrides pulse, and the later of two settings
  // for one offset wins.
  for (const auto& set : choices.sets) {
    auto equals = set.find('=');
    auto offset = Number(set.substr(0, equals));
    auto value = equals == std::string::npos ? std::nullopt : Number(set.substr(equals + 1));
    if (!offset || !value) {
      error = "--set " + set + ": expected OFFSET=VALUE, such as 98=3 or 0x71=0x10";
      return std::nullopt;
    }
    // This must come before the record is indexed below, since operator[] checks no bounds.
    if (*offset >= CONFIG_RECORD_LENGTH) {
      error = "--set " + set + ": offset outside the record (0 to 133)";
      return std::nullopt;
    }
    // Tested before the cast, which would otherwise turn 256 into 0.
    if (*value > 255) {
      error = "--set " + set + ": a byte holds 0 to 255";
      return std::nullopt;
    }
    record[*offset] = static_cast<uint8_t>(*value);
  }
  return record;
}

std::string ShowRecord(const std::vector<uint8_t>& bytes, std::optional<std::uintmax_t> length) {
  // Taking the larger of the two means that a given length can never claim fewer bytes than were
  // handed in.
  std::uintmax_t total = std::max<std::uintmax_t>(length.value_or(0), bytes.size());
  // faxcmd reads 130 bytes over its default image, demokit 134 over zeros.
  ConfigRecord faxcmd = DefaultImage;
  ConfigRecord demokit{};
  // The smaller count keeps a short file from being read past its end. Even from a full file,
  // faxcmd's bytes 130 to 133 stay those of the default image.
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), FAXCMD_RECORD_LENGTH),
              faxcmd.begin());
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), CONFIG_RECORD_LENGTH),
              demokit.begin());

  std::string text = std::to_string(total) + " bytes";
  if (total < CONFIG_RECORD_LENGTH) {
    text += ", shorter than the 134-byte record: faxcmd fills the rest from its default image, "
            "demokit with zeros";
  } else if (total > CONFIG_RECORD_LENGTH) {
    text += "; the programs read only the first 134";
  }
  text += "\n";
  if (total == 0) text += "demokit refuses an empty file\n";
  text += Padded("field", 42) + Padded("faxcmd", 26) + "demokit\n";
  for (const auto& field : Fields) {
    text += Padded(field.name, 42);
    text += Padded(field.faxcmd ? field.show(faxcmd) : "-", 26);
    text += (field.demokit ? field.show(demokit) : "-") + "\n";
  }
  return text;
}

}  // namespace qxfax::tools
