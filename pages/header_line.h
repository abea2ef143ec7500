// The line a fax machine prints at the top of every page it sends: the
// header line the program gave, then the date and time of the call, the
// sending station's identifier and the page's number, "P.n/N", or "P.n"
// where the pages are sent as they are set and their total is not known.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

namespace qxfax::pages {

struct HeaderFields {
  std::vector<uint8_t> text;  // as the program placed it; a zero byte ends it
  std::string station_id;     // the sending board's own; may be empty
  std::time_t time = 0;       // when the call was made
};

// Returns the header line of page of pages (0: not known) as codes, exactly
// columns long:
// the program's text on the left (without the blanks around it), the rest
// flush right. The text gives way, cut at its end, where the line is short.
std::vector<uint8_t> HeaderLine(const HeaderFields& fields, unsigned page, unsigned pages,
                                unsigned columns);

// Returns time as "YYYY-MM-DD HH:MM" in local time, as the header shows it.
std::string HeaderTime(std::time_t time);

}  // namespace qxfax::pages
