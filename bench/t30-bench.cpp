// A 10-page fax call between two audio ends in lockstep on the in-process
// line: how many seconds of line audio pass per second of wall time
// against the goal of 500 times real time, and the CPU a second of call
// costs, with what a real-time call would take of a core. Prints figures;
// judges nothing.
//
// Usage: qxfax_t30_bench [PAGES]
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "pages/render.h"
#include "t30/audio_line.h"
#include "t30/fax_call.h"

namespace {

using namespace qxfax;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned pages = argc > 1 ? static_cast<unsigned>(std::stoul(argv[1])) : 10;
  char pattern[] = "/tmp/qxfax-t30-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  std::string dir = pattern;
  std::filesystem::create_directory(dir + "/in");

  // Pages of full text lines, as a board sends a typed document.
  std::string text;
  for (unsigned page = 0; page < pages; ++page) {
    if (page) text += '\f';
    for (unsigned line = 0; line < 66; ++line)
      text += "Line " + std::to_string(line) + " of page " + std::to_string(page + 1) +
              ": the quick brown fox jumps over the lazy dog, 0123456789.\r\n";
  }
  std::ofstream(dir + "/doc.txt") << text;
  pages::RenderRequest request;
  request.document = dir + "/doc.txt";
  request.tiff = dir + "/doc.tif";
  request.header.station_id = "BENCH";
  std::string error;
  if (!pages::RenderDocument(request, error)) {
    std::fprintf(stderr, "t30-bench: %s\n", error.c_str());
    return 1;
  }

  t30::CallSettings caller;
  caller.role = t30::Role::CALLER;
  caller.ident = "BENCH 1";
  caller.documents = {request.tiff};
  t30::CallSettings answerer;
  answerer.role = t30::Role::ANSWERER;
  answerer.ident = "BENCH 2";
  answerer.receive_folder = dir + "/in";
  auto sender = t30::AudioCall::Create(caller, {}, error);
  auto receiver = t30::AudioCall::Create(answerer, {}, error);
  if (!sender || !receiver) {
    std::fprintf(stderr, "t30-bench: %s\n", error.c_str());
    return 1;
  }
  t30::AudioLine line;
  double cpu_before = CpuSeconds();
  auto wall_before = std::chrono::steady_clock::now();
  double line_seconds = line.Run(*sender, *receiver, 3600);
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
  double cpu = CpuSeconds() - cpu_before;

  std::printf("pages          %u sent, %u received, %s\n", sender->End() ? sender->End()->pages : 0,
              receiver->End() ? receiver->End()->pages : 0,
              sender->End() ? sender->End()->text.c_str() : "not ended");
  std::printf("line audio     %.1f s\n", line_seconds);
  std::printf("wall time      %.3f s\n", wall);
  std::printf("speed          %.0f x real time (audio seconds per wall second; goal 500 x)\n",
              line_seconds / wall);
  std::printf("CPU            %.2f ms per second of call (both ends and the line): a real-time\n"
              "               call's modems take %.2f %% of a core, %.0f calls a core (goal 100)\n",
              1000 * cpu / line_seconds, 100 * cpu / line_seconds, line_seconds / cpu);
  std::filesystem::remove_all(dir);
  return 0;
}
