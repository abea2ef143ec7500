// A shared mapping of a file that another process may cut short: after a
// truncate, touching a page the file no longer reaches raises SIGBUS, which
// would end the program in the middle of its exchange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace qxfax::linux {

// Watches one mapping for the life of the object. On the first touch of a
// page that is no longer backed, the handler puts memory that reads 0xFF in
// place of that page and all behind it, so the touch completes as a read of
// an empty bus (or a write nobody sees), and records where the backed part
// now ends. The owner then treats everything from there as an empty bus.
// SIGBUS raised anywhere else keeps its usual effect.
class CutWatch {
 public:
  // How many mappings may be watched at once, in the whole process: a
  // program maps one image, the tests a few at a time.
  static constexpr int MAX_WATCHES = 8;

  // Sets a watch on [base, base + length). noticed, when given, becomes
  // true at the first touch that finds the file cut: for an owner that must
  // stop at once rather than ask. Returns nullptr, with why in error, when
  // MAX_WATCHES are set already: the owner must not map the file unwatched,
  // since the first touch past a cut would end the program.
  static std::unique_ptr<CutWatch> Set(uint8_t* base, std::size_t length,
                                       std::atomic<bool>* noticed, std::string& error);
  ~CutWatch();
  CutWatch(const CutWatch&) = delete;
  CutWatch& operator=(const CutWatch&) = delete;

  // Returns how many bytes from base the file still backs, as far as a touch
  // has told: the whole length until one found the file cut short.
  std::size_t Backed() const;

 private:
  explicit CutWatch(int slot) : slot_(slot) {}

  int slot_;
};

}  // namespace qxfax::linux
