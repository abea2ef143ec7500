/*
 * Sets the header line from two halves: the program's text, trimmed, and one string joined from
 * time, identifier and page number. The second half claims its columns first and the text gets
 * what remains.
 */
#include "pages/header_line.h"

#include <algorithm>
#include <cstdio>

namespace qxfax::pages {

namespace {

constexpr uint8_t BLANK = ' ';
constexpr std::size_t GAP = 2;  // blanks between the fields

}  // namespace

std::string HeaderTime(std::time_t time) {
  tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
  return text;
}

std::vector<uint8_t> HeaderLine(const HeaderFields& fields, unsigned page, unsigned pages,
                                unsigned columns) {
  auto end = std::find(fields.text.begin(), fields.text.end(), 0);
  auto first = std::find_if(fields.text.begin(), end, [](uint8_t c) { return c != BLANK; });
  auto last = end;
  while (last > first && *(last - 1) == BLANK) --last;
  std::vector<uint8_t> left(first, last);

  std::string right = HeaderTime(fields.time);
  std::string id = fields.station_id;
  // For an identifier of blanks only, npos + 1 wraps to 0, so this erases it all and no gap is
  // added for it.
  id.erase(id.find_last_not_of(' ') + 1);
  id.erase(0, id.find_first_not_of(' '));
  if (!id.empty()) right += std::string(GAP, ' ') + id;
  char number[32];
  if (pages == 0) {
    std::snprintf(number, sizeof number, "P.%u", page);
  } else {
    std::snprintf(number, sizeof number, "P.%u/%u", page, pages);
  }
  right += std::string(GAP, ' ') + number;
  // Cut from the front, so the page number is the last to go; it also keeps the subtraction for
  // room from wrapping below zero.
  if (right.size() > columns) right.erase(0, right.size() - columns);

  std::vector<uint8_t> line(columns, BLANK);
  std::size_t room = columns - right.size();
  // With 80 columns, no identifier and "P.1/3", right takes 16 + 2 + 5 = 23, leaving 57, so 55 for
  // text.
  room = room > GAP ? room - GAP : 0;
  std::copy_n(left.begin(), std::min(left.size(), room), line.begin());
  std::copy(right.begin(), right.end(), line.end() - static_cast<long>(right.size()));
  return line;
}

}  // namespace qxfax::pages
