// The names of frame types, subclasses and information elements, for the
// log: one table each.
#pragma once

#include <cstdint>
#include <string>

#include "iax2/frame.h"

namespace qxfax::iax2 {

// Each returns the name, or nullptr for a value the tables do not hold.
const char* FrameTypeName(uint8_t type);
const char* IaxCommandName(uint32_t subclass);
const char* ControlCommandName(uint32_t subclass);
const char* ElementName(uint8_t id);

// Returns a frame as one log line: "IAX NEW src=1 dst=0 ts=3 o=0 i=0", with
// numbers in place of names the tables lack.
std::string Describe(const FullFrame& frame);

}  // namespace qxfax::iax2
