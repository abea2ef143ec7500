#include "demokit/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_screen.h"
#include "tests/support/fakes.h"

namespace qxfax {
namespace {

const char* const kEntries[] = {" Download High Res Font ", " Transmit a Fax         ",
                                " Receive a Fax          "};

// Which entry shows the highlight: -1 for none, -2 for a bar that is not
// whole (some cells of an entry highlighted and some not).
int Highlighted(const test::ScreenGrid& grid) {
  int found = -1;
  for (int i = 0; i < 3; ++i) {
    int lit = 0;
    for (int column = 6; column < 30; ++column) lit += grid.Attr(2 * i + 5, column) == 112;
    if (lit == 24) found = found == -1 ? i : -2;
    else if (lit != 0) return -2;
  }
  return found;
}

// Keys from a list; notes which entry is highlighted each time the menu
// asks for a key.
class WatchingKeyboard final : public platform::Keyboard {
 public:
  explicit WatchingKeyboard(const test::FakeScreen& screen) : screen_(screen) {}
  test::FakeKeyboard keys;
  std::vector<int> seen;

  bool KeyWaiting() override { return keys.KeyWaiting(); }
  uint16_t ReadKey() override { return keys.ReadKey(); }
  uint8_t ReadChar() override {
    if (!pending_second_) seen.push_back(Highlighted(screen_));
    uint8_t c = keys.ReadChar();
    pending_second_ = !pending_second_ && c == 0;
    return c;
  }

 private:
  const test::FakeScreen& screen_;
  bool pending_second_ = false;
};

struct Menu {
  Menu() { cells.Fill('x', 0x1F); }
  int16_t Select(int16_t initial = 0) { return demokit::MenuSelect(screen, keyboard, initial); }

  test::FakeScreen cells;
  demokit::TextScreen screen{cells};
  WatchingKeyboard keyboard{cells};
};

constexpr uint16_t Up = platform::SCAN_UP << 8;
constexpr uint16_t Down = platform::SCAN_DOWN << 8;
constexpr uint16_t Enter = platform::KEY_ENTER;
constexpr uint16_t Esc = platform::KEY_ESC;

struct KeyCase {
  const char* name;
  std::vector<uint16_t> keys;  // BIOS keys: scan code high, character low
  int16_t result;
  std::vector<int> highlight;  // the highlighted entry at each key read
};

// The case by its name, so that the test's listed name is short and stable
// instead of the case's bytes.
void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

const KeyCase kKeyCases[] = {
    {"enter_on_first", {Enter}, 0, {0}},
    {"down_then_enter", {Down, Enter}, 1, {0, 1}},
    {"up_wraps_to_last", {Up, Enter}, 2, {0, 2}},
    {"down_wraps_to_first", {Down, Down, Down, Enter}, 0, {0, 1, 2, 0}},
    {"capital_h_is_up", {'H', Enter}, 2, {0, 2}},
    {"capital_p_is_down", {'P', 'P', Enter}, 2, {0, 1, 2}},
    {"small_h_and_p_do_nothing", {'h', 'p', 'x', Enter}, 0, {0, 0, 0, 0}},
    {"extended_13_is_enter", {Down, 13 << 8}, 1, {0, 1}},
    {"extended_27_is_esc", {Down, 27 << 8}, -1, {0, 1}},
    {"esc", {Down, Esc}, -1, {0, 1}},
};

class MenuKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(MenuKeys, MoveTheBarAndChoose) {
  const KeyCase& c = GetParam();
  Menu m;
  for (uint16_t key : c.keys) m.keyboard.keys.Press(key);
  EXPECT_EQ(m.Select(), c.result);
  EXPECT_EQ(m.keyboard.seen, c.highlight);
  EXPECT_EQ(m.keyboard.keys.Left(), 0u);
  EXPECT_EQ(m.screen.TextAttribute, 7);
}

INSTANTIATE_TEST_SUITE_P(Keys, MenuKeys, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Menu, StartsOnTheGivenEntry) {
  Menu m;
  m.keyboard.keys.Press(Enter);
  EXPECT_EQ(m.Select(2), 2);
  EXPECT_EQ(m.keyboard.seen, std::vector<int>{2});
}

TEST(Menu, EscLeavesEntriesAndHelpLineWithNoHighlight) {
  Menu m;
  m.keyboard.keys.Press(Down);
  m.keyboard.keys.Press(Esc);
  ASSERT_EQ(m.Select(), -1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(m.cells.Text(2 * i + 5, 6, 24), kEntries[i]);
  }
  EXPECT_EQ(Highlighted(m.cells), -1);
  // The rest of rows 5-10 inside the frame was blanked when the menu came up.
  EXPECT_TRUE(m.cells.IsBlank(6, 2, 6, 78));
  EXPECT_TRUE(m.cells.IsBlank(10, 2, 10, 78));
  EXPECT_TRUE(m.cells.IsBlank(5, 2, 5, 5));
  EXPECT_EQ(m.cells.Char(5, 1), 'x');
  EXPECT_EQ(m.cells.Char(4, 2), 'x');
  // The help line is console text: the two arrows, in the cells' own colour.
  std::string help = m.cells.Text(22, 3, 73);
  EXPECT_EQ(help, std::string("\x18\x19") +
                      " -Locate Menu Entry       <Enter>-Select Entry       <Esc>-Exit Program");
  for (int column = 3; column < 76; ++column) EXPECT_EQ(m.cells.Attr(22, column), 0x1F);
  EXPECT_EQ(m.cells.Char(22, 2), 'x');
  EXPECT_EQ(m.cells.Char(22, 76), 'x');
}

TEST(Menu, EnterBlanksTheMenuAreaAndTheHelpLineOnly) {
  Menu m;
  m.keyboard.keys.Press(Down);
  m.keyboard.keys.Press(Enter);
  ASSERT_EQ(m.Select(), 1);
  EXPECT_TRUE(m.cells.IsBlank(4, 2, 16, 78));
  EXPECT_TRUE(m.cells.IsBlank(22, 2, 22, 78));
  for (int row : {4, 10, 16, 22}) {
    for (int column : {0, 1, 79}) EXPECT_EQ(m.cells.Char(row, column), 'x') << row << "," << column;
  }
  for (int row = 17; row <= 21; ++row) EXPECT_EQ(m.cells.Row(row), std::string(80, 'x'));
  EXPECT_EQ(m.cells.Row(3), std::string(80, 'x'));
  EXPECT_EQ(m.cells.Row(23), std::string(80, 'x'));
}

}  // namespace
}  // namespace qxfax
