// demokit(1) tells its user how long a lone Esc is waited on. The page is
// written by hand and the number lives in the screen's code: the two are
// held together here, so that neither changes alone.
#include "platform/linux/curses/curses_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qxfax {
namespace {

TEST(EscapeDelay, DemokitsPageStatesTheDelayTheScreenSets) {
  std::ifstream in(QXFAX_MAN_DIR "/demokit.1");
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(page.empty()) << QXFAX_MAN_DIR "/demokit.1";
  std::string stated = "(" + std::to_string(linux::ESC_DELAY_MS) + " unless set)";
  EXPECT_NE(page.find(stated), std::string::npos) << "demokit.1 does not say " << stated;
}

}  // namespace
}  // namespace qxfax
