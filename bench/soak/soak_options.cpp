#include "bench/soak/soak_options.h"

namespace qxfax::soak {

namespace {

// Returns a check that refuses a number below least and passes on what is no
// number, for the conversion to name it: CLI11's own range checks judge the
// text first and answer "x" with the range of a double. Named name in the
// help.
CLI::Validator AtLeast(double least, const std::string& name) {
  return CLI::Validator(
      [least](std::string& text) -> std::string {
        double value = 0;
        if (!CLI::detail::lexical_cast(text, value) || value >= least) return {};
        return text + " is less than " + CLI::detail::to_string(least);
      },
      name);
}

}  // namespace

std::unique_ptr<CLI::App> SoakCommandLine(Options& options) {
  auto app = std::make_unique<CLI::App>(
      "qxfax_soak: runs the built faxcmd or demokit against a random board on a real "
      "memory image, run after run, a few at a time, its board killed, cut or hung at "
      "random; prints the runs' figures and every failure with its seed.",
      "qxfax_soak");
  tools::UseWrappedHelp(*app);
  app->add_option("PROGRAM", options.which, "faxcmd or demokit")
      ->required()
      ->check(CLI::IsMember({"faxcmd", "demokit"}));
  app->add_option("--minutes", options.minutes, "no run starts after M minutes")
      ->check(AtLeast(0, "NONNEGATIVE"))
      ->capture_default_str()
      ->type_name("M");
  // CLI11 takes "-3" for an unsigned number as its wrap-around.
  app->add_option("--runs", options.runs, "at most N runs")
      ->check(AtLeast(0, "NONNEGATIVE"))
      ->type_name("N");
  app->add_option("--jobs", options.jobs, "J runs at a time")
      ->check(AtLeast(1, "POSITIVE"))
      ->capture_default_str()
      ->type_name("J");
  app->add_option("--seed", options.seed, "the first run's seed; each run after it takes the next")
      ->check(AtLeast(0, "NONNEGATIVE"))
      ->capture_default_str()
      ->type_name("S");
  app->add_option("--program", options.program,
                  "the program to run (default: the build's own), a sanitizer build's perhaps")
      ->check(CLI::ExistingFile)
      ->type_name("PATH");
  return app;
}

}  // namespace qxfax::soak
