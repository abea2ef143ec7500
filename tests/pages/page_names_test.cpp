// The names faxboard's and faxrender's --resolution and --paper take, from
// the one table each that both programs check their options with.
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "pages/geometry.h"

namespace qxfax::test {
namespace {

template <typename Value>
struct NameCase {
  std::string_view name;
  std::optional<Value> value;  // nothing: the name is refused
  std::string_view error;      // what the refusal says
};

// Each case's name parses to its value, and the value's option name is the
// name again; a name refused says so as the programs' options do.
template <typename Value, std::size_t N, typename Parse>
void ExpectNames(const NameCase<Value> (&cases)[N], Parse parse) {
  for (const auto& c : cases) {
    std::string error;
    std::optional<Value> value = parse(c.name, error);
    EXPECT_EQ(value, c.value) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
    if (value) {
      EXPECT_EQ(pages::OptionName(*value), c.name);
    }
  }
}

TEST(PageNames, EachNameParsesToItsValueAndBackAndOtherNamesAreRefused) {
  const NameCase<pages::Resolution> kResolutions[] = {
      {"fine", pages::Resolution::FINE, ""},
      {"normal", pages::Resolution::NORMAL, ""},
      {"superfine", std::nullopt, "superfine not in {fine,normal}"},
      {"Fine", std::nullopt, "Fine not in {fine,normal}"},
      {"", std::nullopt, " not in {fine,normal}"},
  };
  ExpectNames(kResolutions, pages::ParseResolution);
  const NameCase<pages::Paper> kPapers[] = {
      {"a4", pages::Paper::A4, ""},
      {"letter", pages::Paper::LETTER, ""},
      {"legal", std::nullopt, "legal not in {a4,letter}"},
      // The records' word for it, not the option's.
      {"A4", std::nullopt, "A4 not in {a4,letter}"},
      {"a", std::nullopt, "a not in {a4,letter}"},
  };
  ExpectNames(kPapers, pages::ParsePaper);
  // What the options' help lists beside their type.
  EXPECT_EQ(pages::ResolutionChoices(), "{fine,normal}");
  EXPECT_EQ(pages::PaperChoices(), "{a4,letter}");
  // The records say a resolution by the option's name, and A4 in capitals.
  EXPECT_STREQ(pages::Name(pages::Resolution::NORMAL), "normal");
  EXPECT_STREQ(pages::Name(pages::Paper::A4), "A4");
}

}  // namespace
}  // namespace qxfax::test
