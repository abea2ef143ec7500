// What every program with a CLI11 command line shares: help that fits an
// 80-column terminal, and an unknown option named before anything else is
// judged. CLI11 checks required arguments and the options' own checks (a
// file that must exist) before it looks for options it does not know, so a
// mistyped option would otherwise be reported as "DOC is required" or as a
// missing file, and the user would look for the fault in the wrong place.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qxfax::tools {

// The width every --help keeps to.
inline constexpr std::size_t HELP_COLUMNS = 80;

// Returns the number of columns text takes: its UTF-8 characters.
inline std::size_t Columns(const std::string& text) {
  std::size_t columns = 0;
  for (unsigned char c : text) columns += (c & 0xC0) != 0x80 ? 1 : 0;
  return columns;
}

// Returns text broken at blanks into lines of at most width columns, its
// own line breaks kept; a word longer than a line stands alone on its line.
inline std::string Wrap(const std::string& text, std::size_t width) {
  std::string out;
  std::size_t line = 0;  // columns on the line being filled
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find_first_of(" \n", start);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(start, end - start);
    std::size_t columns = Columns(word);
    if (!word.empty()) {
      if (line > 0 && line + 1 + columns > width) {
        out += '\n';
        line = 0;
      }
      if (line > 0) {
        out += ' ';
        ++line;
      }
      out += word;
      line += columns;
    }
    if (end < text.size() && text[end] == '\n') {
      out += '\n';
      line = 0;
    }
    start = end + 1;
  }
  return out;
}

// CLI11's layout with its texts wrapped: the descriptions of the program and
// its subcommands to the full width, each option's beside its name.
class WrappedHelp : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override {
    std::string text = CLI::Formatter::make_description(app);
    return text.empty() ? text : Wrap(text, HELP_COLUMNS) + "\n";
  }
  std::string make_option_desc(const CLI::Option* option) const override {
    return Wrap(CLI::Formatter::make_option_desc(option), HELP_COLUMNS - get_column_width());
  }
  std::string make_subcommand(const CLI::App* sub) const override {
    std::stringstream out;
    CLI::detail::format_help(out, sub->get_display_name(true),
                             Wrap(sub->get_description(), HELP_COLUMNS - get_column_width()),
                             get_column_width());
    return out.str();
  }
};

// Gives app the wrapped help. Call it before adding subcommands: each takes
// its parent's layout when it is added.
inline void UseWrappedHelp(CLI::App& app) { app.formatter(std::make_shared<WrappedHelp>()); }

// Returns the first argument that CLI11 would take for an option and that
// is no option of app, or of the subcommand named before it; nothing when
// there is none. The arguments are told apart as CLI11 tells them: "--" ends
// the options, --name=value and -xVALUE name their option first, and a
// dash before a digit that names no option is a value (-15@20-40). What
// follows an option that wants a value and has none is left to CLI11, which
// takes it as the value and has the option's check judge it:
// --dial-seconds -inf meant a value.
inline std::optional<std::string> UnknownOption(const CLI::App& app, int argc,
                                                const char* const* argv) {
  const CLI::App* current = &app;
  auto find = [&](const std::string& name) {
    const CLI::Option* option = current->get_option_no_throw(name);
    return option != nullptr ? option : app.get_option_no_throw(name);
  };
  bool wants_value = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") return std::nullopt;
    bool value_expected = wants_value;
    wants_value = false;
    std::string name;
    std::string value;
    const CLI::Option* option = nullptr;
    if (CLI::detail::split_long(arg, name, value)) {
      option = find("--" + name);
      if (option == nullptr && !value_expected) return arg.substr(0, arg.find('='));
    } else if (CLI::detail::split_short(arg, name, value)) {
      bool digit = name[0] >= '0' && name[0] <= '9';
      option = find("-" + name);
      if (option == nullptr && !digit && !value_expected) return arg;
    } else if (current == &app) {
      for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->check_name(arg)) current = sub;
      }
    }
    wants_value = option != nullptr && value.empty() && option->get_expected_min() > 0;
  }
  return std::nullopt;
}

// Returns the check of an option that takes one of a few names, whose table
// lies with what it names: parse(text, error) returns the value text names,
// or nothing with error saying why, which CLI11 says under the option's
// name. The help shows choices beside the option's type, as a set shows.
template <typename Parse>
CLI::Validator NameCheck(Parse parse, const std::string& choices) {
  return CLI::Validator(
      [parse](std::string& text) {
        std::string error;
        return parse(text, error) ? std::string() : error;
      },
      choices);
}

// Parses argv into app as app.parse does, but throws a CLI::ParseError
// saying "NAME: unknown option" for the first unknown option before CLI11
// judges anything else.
inline void ParseUnknownFirst(CLI::App& app, int argc, const char* const* argv) {
  if (auto unknown = UnknownOption(app, argc, argv)) {
    throw CLI::ParseError(*unknown + ": unknown option", CLI::ExitCodes::ExtrasError);
  }
  app.parse(argc, argv);
}

// What a command line came to.
enum class Parsed {
  GO_ON,  // the program does its work
  DONE,   // --help or --version: message is for standard output
  BAD,    // a mistake: message is for standard error
};

// Parses argv into app, an unknown option named first. Returns what it came
// to; message holds the help or the version, or the mistake as "program:
// why" with the hint to --help, each ending with a line end.
inline Parsed ParseCommandLine(CLI::App& app, int argc, const char* const* argv,
                               const char* program, std::string& message) {
  try {
    ParseUnknownFirst(app, argc, argv);
  } catch (const CLI::CallForHelp&) {
    message = app.help();
    return Parsed::DONE;
  } catch (const CLI::CallForVersion& e) {
    message = std::string(e.what()) + "\n";
    return Parsed::DONE;
  } catch (const CLI::ParseError& e) {
    message = std::string(program) + ": " + e.what() + "\nRun with --help for more information.\n";
    return Parsed::BAD;
  }
  return Parsed::GO_ON;
}

// ParseCommandLine for a program's main: prints the message where it
// belongs. Returns the status to exit with (0 after --help or --version,
// bad_status after a mistake), or nothing when the program goes on.
inline std::optional<int> ParseOrExit(CLI::App& app, int argc, const char* const* argv,
                                      const char* program, int bad_status) {
  std::string message;
  switch (ParseCommandLine(app, argc, argv, program, message)) {
    case Parsed::GO_ON:
      return std::nullopt;
    case Parsed::DONE:
      std::fputs(message.c_str(), stdout);
      return 0;
    case Parsed::BAD:
      std::fputs(message.c_str(), stderr);
      return bad_status;
  }
  return bad_status;
}

}  // namespace qxfax::tools
