// CONFIG.FAX: the 134-byte settings record both programs read at start-up.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace qxfax::board {

constexpr uint16_t CONFIG_RECORD_LENGTH = 134;  // demokit reads all of it
constexpr uint16_t FAXCMD_RECORD_LENGTH = 130;  // faxcmd reads this much

// Record offsets, one field a line, with the mailbox byte each one feeds.
constexpr uint16_t REC_STATION_ID = 4;        // 20 bytes, the identifier reversed
constexpr uint16_t REC_STATION_ID_LAST = 23;  // holds the identifier's first character
constexpr uint16_t REC_STATION_ID_LENGTH = 20;
constexpr uint16_t REC_GROUP_SLOTS = 37;      // five 11-byte text slots nobody reads
constexpr uint16_t REC_GROUP_SLOT_LENGTH = 11;
constexpr uint16_t REC_SETTING_10 = 98;       // -> mailbox byte 10
constexpr uint16_t REC_SETTING_83 = 99;       // -> mailbox byte 83
constexpr uint16_t REC_USE_RECEIVE_SETTING = 104;  // not 0: mailbox byte 6 gets byte 106
constexpr uint16_t REC_RECEIVE_SETTING = 106;      // else mailbox byte 6 gets 0x0F
constexpr uint16_t REC_PULSE_DIAL = 110;      // demokit: 'P' when not 0, else 'T'
constexpr uint16_t REC_NO_DIAL_TONE_WAIT = 111;  // demokit: ' ' when not 0, else 'W'
constexpr uint16_t REC_SETTING_12 = 113;      // -> mailbox byte 12 (faxcmd)
constexpr uint16_t REC_SETTING_74 = 117;      // -> mailbox byte 74

// Mailbox byte 6 when record byte 104 is 0.
constexpr uint8_t DEFAULT_RECEIVE_SETTING = 0x0F;

using ConfigRecord = std::array<uint8_t, CONFIG_RECORD_LENGTH>;

// faxcmd's built-in image: identifier 01234567890123456789 (stored reversed),
// the five group slots, byte 106 = 1, every other byte 0. Bytes 130-133 are
// not part of faxcmd's buffer and stay 0 here.
constexpr ConfigRecord MakeDefaultImage() {
  ConfigRecord image{};
  const char id[] = "98765432109876543210";
  for (int i = 0; i < REC_STATION_ID_LENGTH; ++i) image[REC_STATION_ID + i] = id[i];
  for (int slot = 0; slot < 5; ++slot) {
    const char text[] = "Group 1   ";
    for (int i = 0; i < 10; ++i) {
      image[REC_GROUP_SLOTS + slot * REC_GROUP_SLOT_LENGTH + i] =
          i == 6 ? static_cast<uint8_t>('1' + slot) : static_cast<uint8_t>(text[i]);
    }
  }
  image[REC_RECEIVE_SETTING] = 1;
  return image;
}
inline constexpr ConfigRecord DefaultImage = MakeDefaultImage();

// Returns the value for mailbox byte 6 before INIT.
constexpr uint8_t ReceiveSetting(std::span<const uint8_t> record) {
  return record[REC_USE_RECEIVE_SETTING] != 0 ? record[REC_RECEIVE_SETTING]
                                              : DEFAULT_RECEIVE_SETTING;
}

// Fills id with the local station identifier: record bytes 23, 22, ... 4.
constexpr void StationIdFromRecord(std::span<const uint8_t> record,
                                   std::span<uint8_t, REC_STATION_ID_LENGTH> id) {
  for (int i = 0; i < REC_STATION_ID_LENGTH; ++i) id[i] = record[REC_STATION_ID_LAST - i];
}

}  // namespace qxfax::board
