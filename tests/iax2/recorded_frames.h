// Frames as they were on the wire, for the tests to decode and to play as
// the far end.
#pragma once

#include <cstdint>
#include <vector>

namespace qxfax::test {

// iaxmodem dialling 5550199 as "Modem A" (number 1000, peer modemA), as it
// sent it: call 0x0415, time 3, VERSION, CALLING_NUMBER, CALLING_NAME,
// FORMAT slinear, CAPABILITY ulaw|alaw|slinear, USERNAME, CALLED_NUMBER, DNID.
inline const std::vector<uint8_t> IAXMODEM_NEW = {
    0x84, 0x15, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x06, 0x01,  // header
    0x0b, 0x02, 0x00, 0x02,                                                  // VERSION 2
    0x02, 0x04, '1', '0', '0', '0',                                          // CALLING_NUMBER
    0x04, 0x07, 'M', 'o', 'd', 'e', 'm', ' ', 'A',                           // CALLING_NAME
    0x09, 0x04, 0x00, 0x00, 0x00, 0x40,                                      // FORMAT
    0x08, 0x04, 0x00, 0x00, 0x00, 0x4c,                                      // CAPABILITY
    0x06, 0x06, 'm', 'o', 'd', 'e', 'm', 'A',                                // USERNAME
    0x01, 0x07, '5', '5', '5', '0', '1', '9', '9',                           // CALLED_NUMBER
    0x0d, 0x07, '5', '5', '5', '0', '1', '9', '9',                           // DNID
};

}  // namespace qxfax::test
