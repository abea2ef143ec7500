// The completion codes: every one SpanDSP can give is listed once, named,
// and has SpanDSP's own words.
#include "t30/completion.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace qxfax::test {
namespace {

using t30::Completion;

TEST(Completion, EveryCodeIsListedOnceInOrderWithANameAndSpanDspsWords) {
  std::set<std::string> names, texts;
  int expected = 0;
  for (Completion code : t30::AllCompletions) {
    EXPECT_EQ(static_cast<int>(code), expected++) << "the list has a gap or a repeat";
    names.insert(t30::CompletionName(code));
    texts.insert(t30::CompletionText(code));
  }
  EXPECT_EQ(names.size(), std::size(t30::AllCompletions));
  EXPECT_EQ(names.count("UNKNOWN"), 0u);
  // SpanDSP answers "???" for a number it does not know.
  EXPECT_STREQ(t30::CompletionText(static_cast<Completion>(999)), "???");
  EXPECT_EQ(texts.count("???"), 0u);
  EXPECT_STREQ(t30::CompletionText(Completion::OK), "OK");
  EXPECT_STREQ(t30::CompletionText(Completion::TX_PHBDEAD),
               "Received no response to DCS or TCF");
  EXPECT_STREQ(t30::CompletionName(Completion::TX_PHDDEAD), "TX_PHDDEAD");
}

}  // namespace
}  // namespace qxfax::test
