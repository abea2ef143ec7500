// The T.30 engine's side of a call, whichever way it travels: the settings
// applied to SpanDSP's t30_state_t, its phase handlers turned into our
// events, the documents sent, the pages received, the watchdog.
#pragma once

#include <spandsp.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "t30/events.h"
#include "t30/settings.h"

namespace qxfax::t30 {

class Session {
 public:
  Session(CallSettings settings, CallObserver observer);
  virtual ~Session();

  // Applies the settings to the engine of a new end. Returns whether it
  // could; error says why not.
  bool Attach(t30_state_t* t30, std::string& error);

  // samples more of line audio have passed; the watchdog looks at them.
  void Count(unsigned samples);
  void AddDocument(const std::string& path);
  void Hangup();

  bool Done() const { return end_.has_value(); }
  const std::optional<CallEnd>& End() const { return end_; }
  double LineSeconds() const { return static_cast<double>(samples_) / SAMPLES_PER_SECOND; }
  const CallSettings& Settings() const { return settings_; }

 private:
  static int OnPhaseB(t30_state_t* t30, void* user, int result);
  static int OnPhaseD(t30_state_t* t30, void* user, int result);
  static void OnPhaseE(t30_state_t* t30, void* user, int code);
  static int OnDocument(t30_state_t* t30, void* user, int status);
  static void OnFrame(t30_state_t* t30, void* user, int incoming, const uint8_t* frame, int len);

  void Agreed();
  void PageConfirmed(const t30_stats_t& stats);
  void Finish(int code);

  CallSettings settings_;
  CallObserver observer_;
  t30_state_t* t30_ = nullptr;
  std::deque<std::string> documents_;  // CALLER: those after the one being sent
  std::string receiving_;              // ANSWERER: SpanDSP's file of every page
  uint8_t dcs_rate_bits_ = 0;          // the last DCS's bits 11 to 14
  std::optional<std::vector<uint8_t>> dcs_in_;  // the far end's last DCS, its information field
  uint64_t samples_ = 0;
  unsigned pages_ = 0;
  unsigned short_pages_ = 0;
  bool watchdog_ = false;
  std::optional<CallEnd> end_;
};

}  // namespace qxfax::t30
