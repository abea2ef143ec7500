// A shared mapping of a file that another process may cut short: after a
// truncate, touching a page the file no longer reaches raises SIGBUS, which
// would end the program in the middle of its exchange.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace qxfax::linux {

// Watches one mapping for the life of the object. On the first touch of a
// page that is no longer backed, the handler puts memory that reads 0xFF in
// place of that page and all behind it, so the touch completes as a read of
// an empty bus (or a write nobody sees), and records where the backed part
// now ends. The owner then treats everything from there as an empty bus.
// SIGBUS raised anywhere else keeps its usual effect.
class CutWatch {
 public:
  // noticed, when given, becomes true at the first touch that finds the
  // file cut: for an owner that must stop at once rather than ask.
  CutWatch(uint8_t* base, std::size_t length, std::atomic<bool>* noticed = nullptr);
  ~CutWatch();
  CutWatch(const CutWatch&) = delete;
  CutWatch& operator=(const CutWatch&) = delete;

  // Returns how many bytes from base the file still backs, as far as a touch
  // has told: the whole length until one found the file cut short. Also the
  // whole length when no watch could be set up (too many at once).
  std::size_t Backed() const;

 private:
  int slot_;
  std::size_t length_;
};

}  // namespace qxfax::linux
