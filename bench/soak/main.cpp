// The soak: the built faxcmd or demokit against the tests' random board on a
// real memory image, run after run, for as long as asked; a few runs at a
// time. Prints figures and every failure with its seed; judges nothing else.
//
//   qxfax_soak faxcmd|demokit [--minutes M] [--runs N] [--jobs J] [--seed S] [--program PATH]
#include <signal.h>
#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/soak.h"
#include "bench/soak/soak_board.h"
#include "bench/soak/soak_options.h"

namespace {

using namespace qxfax::soak;
namespace fs = std::filesystem;

struct Totals {
  std::mutex lock;
  uint64_t runs = 0;
  uint64_t moves = 0;
  std::map<std::string, uint64_t> endings;
  std::map<std::string, uint64_t> boards;
  std::map<std::string, uint64_t> stepped_in;  // by the board's way of going
  std::map<std::string, double> longest_end;   // by the board's way of going
  std::vector<std::string> failures;
};

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::unique_ptr<CLI::App> command_line = SoakCommandLine(options);
  if (auto status = qxfax::tools::ParseOrExit(*command_line, argc, argv, "qxfax_soak", 2)) {
    return *status;
  }
  const std::string& which = options.which;
  const double minutes = options.minutes;
  const uint64_t max_runs = options.runs;
  const int jobs = options.jobs;
  const uint32_t first_seed = options.seed;
  std::string program = options.program;
  if (program.empty()) program = which == "faxcmd" ? FAXCMD_PATH : DEMOKIT_PATH;
  // A program that ends while we type into it must not end us.
  signal(SIGPIPE, SIG_IGN);

  char pattern[] = "/tmp/qxfax-soak-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const std::string work = pattern;
  auto started = Clock::now();
  auto deadline = started + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(minutes * 60));
  std::atomic<uint64_t> next{0};
  Totals totals;

  auto job = [&] {
    for (;;) {
      uint64_t index = next++;
      if (index >= max_runs || Clock::now() >= deadline) return;
      uint32_t seed = first_seed + static_cast<uint32_t>(index);
      std::string dir = work + "/run-" + std::to_string(seed);
      fs::create_directories(dir);
      Outcome o = which == "faxcmd" ? RunFaxcmd(program, dir, seed)
                                    : RunDemokit(program, dir, seed);
      std::lock_guard<std::mutex> guard(totals.lock);
      ++totals.runs;
      totals.moves += o.moves;
      if (!o.ok) {
        totals.failures.push_back("seed " + std::to_string(seed) + ": " + o.why + " (kept in " +
                                  dir + ")");
        continue;
      }
      ++totals.endings[o.ending];
      ++totals.boards[o.board];
      if (o.user_stepped_in) ++totals.stepped_in[o.board];
      double& longest = totals.longest_end[o.board];
      if (o.end_seconds > longest) longest = o.end_seconds;
      if (!std::getenv("QXFAX_SOAK_KEEP")) fs::remove_all(dir);
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < jobs; ++j) threads.emplace_back(job);
  // A line a minute while the runs go on; woken when they end, so that it is
  // joined at once and touches nothing of ours after.
  std::mutex progress_lock;
  std::condition_variable progress_wake;
  bool runs_ended = false;
  std::thread progress([&] {
    std::unique_lock<std::mutex> wait(progress_lock);
    while (Clock::now() < deadline && next < max_runs) {
      if (progress_wake.wait_for(wait, std::chrono::seconds(60), [&] { return runs_ended; })) {
        return;
      }
      std::lock_guard<std::mutex> guard(totals.lock);
      std::fprintf(stderr, "soak %s: %llu runs, %zu failures\n", which.c_str(),
                   static_cast<unsigned long long>(totals.runs), totals.failures.size());
    }
  });
  for (auto& t : threads) t.join();
  {
    std::lock_guard<std::mutex> guard(progress_lock);
    runs_ended = true;
  }
  progress_wake.notify_one();
  progress.join();

  double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::printf(
      "soak of %s (%s): %llu runs in %.0f s with %d at a time, seeds %u on; %llu board moves\n",
      which.c_str(), program.c_str(), static_cast<unsigned long long>(totals.runs), seconds, jobs,
      first_seed, static_cast<unsigned long long>(totals.moves));
  std::printf("failures: %zu\n", totals.failures.size());
  for (const std::string& f : totals.failures) std::printf("  %s\n", f.c_str());
  std::printf("the board:\n");
  for (const auto& [way, count] : totals.boards) {
    std::printf(
        "  %-7s %6llu runs, longest from its end to the program's exit %.2f s, Esc or Ctrl-C "
        "needed %llu\n",
        way.c_str(), static_cast<unsigned long long>(count), totals.longest_end[way],
        static_cast<unsigned long long>(totals.stepped_in[way]));
  }
  std::printf("endings:\n");
  for (const auto& [ending, count] : totals.endings) {
    std::printf("  %6llu  %s\n", static_cast<unsigned long long>(count), ending.c_str());
  }
  if (totals.failures.empty() && !std::getenv("QXFAX_SOAK_KEEP")) fs::remove_all(work);
  return totals.failures.empty() ? 0 : 1;
}
