// What both runs share: their files, and the sanitizers' marks in what a
// program said.
#include <fstream>
#include <iterator>

#include "bench/soak/soak.h"

namespace qxfax::soak {

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string SanitizerReport(const std::string& text) {
  for (const char* mark :
       {"AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer"}) {
    if (text.find(mark) != std::string::npos) return std::string("sanitizer report: ") + mark;
  }
  return {};
}

}  // namespace qxfax::soak
