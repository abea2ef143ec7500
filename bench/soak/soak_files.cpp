// What both runs share: their files, and the sanitizers' marks in what a
// program said.
#include <fstream>

#include "bench/soak/soak.h"

namespace qxfax::soak {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string SanitizerReport(const std::string& text) {
  for (const char* mark :
       {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"}) {
    if (text.find(mark) != std::string::npos) return std::string("sanitizer report: ") + mark;
  }
  return {};
}

}  // namespace qxfax::soak
