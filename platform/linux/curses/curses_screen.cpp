#include "platform/linux/curses/curses_screen.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <curses.h>

#include "platform/linux/curses/attribute_style.h"
#include "platform/linux/cp437.h"

namespace qxfax::linux {

namespace {

constexpr int ROWS = platform::SCREEN_ROWS;
constexpr int COLUMNS = platform::SCREEN_COLUMNS;
constexpr uint8_t BLANK_ATTRIBUTE = 7;

struct Cell {
  uint8_t character;
  uint8_t attribute;
};

// The screen as the program drew it. It lives outside any object so that a
// signal handler can still write it out.
struct Model {
  Cell cells[ROWS][COLUMNS];
  int row;
  int column;
};
Model model;
volatile sig_atomic_t active = 0;
// Cells or the cursor changed since the terminal was last brought up to date.
bool changed = false;
int colours = 0;  // 0: no colours; else 8 or 16

void Blank() {
  for (auto& row : model.cells) {
    for (Cell& cell : row) cell = {' ', BLANK_ATTRIBUTE};
  }
}

void WriteAll(const char* bytes, std::size_t length) {
  while (length > 0) {
    ssize_t n = write(STDOUT_FILENO, bytes, length);
    if (n <= 0) return;
    bytes += n;
    length -= static_cast<std::size_t>(n);
  }
}

// Writes the model's rows up to the last one that is not blank, each cut
// after its last character, as UTF-8. Uses write alone, so a signal handler
// may call it.
void WriteOutModel() {
  int last_row = -1;
  for (int r = 0; r < ROWS; ++r) {
    for (const Cell& cell : model.cells[r]) {
      if (cell.character != ' ' && cell.character != 0 && cell.character != 255) last_row = r;
    }
  }
  for (int r = 0; r <= last_row; ++r) {
    int end = COLUMNS;
    while (end > 0) {
      uint8_t c = model.cells[r][end - 1].character;
      if (c != ' ' && c != 0 && c != 255) break;
      --end;
    }
    char line[COLUMNS * 3 + 2];
    std::size_t length = 0;
    for (int c = 0; c < end; ++c) {
      length += static_cast<std::size_t>(Cp437Utf8(model.cells[r][c].character, line + length));
    }
    line[length++] = '\r';
    line[length++] = '\n';
    WriteAll(line, length);
  }
}

void OnSignal(int signal_number) {
  GiveBackTerminal();
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

void DrawCell(int r, int c) {
  const Cell& cell = model.cells[r][c];
  AttributeStyle style = StyleOf(cell.attribute, colours == 0 ? 8 : colours);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  short pair = 0;
  if (colours != 0) {
    pair = static_cast<short>(PairOf(style, colours));
  } else if ((cell.attribute & 0x70) != 0) {
    attributes |= A_REVERSE;  // no colours: a lit background shows reversed
  }
  // Every code goes to the terminal as its glyph, never as a control.
  wchar_t glyph[2] = {static_cast<wchar_t>(Cp437Glyph(cell.character)), 0};
  cchar_t shown;
  setcchar(&shown, glyph, attributes, pair, nullptr);
  mvadd_wch(r, c, &shown);
}

void StartColours() {
  if (!has_colors()) return;
  start_color();
  colours = COLORS >= 16 && COLOR_PAIRS >= 128 ? 16 : 8;
  // Pair 0 is light grey on black, the colour of ordinary text.
  assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < colours; ++foreground) {
      int pair = PairOf({foreground, background, false, false}, colours);
      if (pair != 0 && pair < COLOR_PAIRS) {
        init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                  static_cast<short>(background));
      }
    }
  }
}

// Glyphs need a UTF-8 locale; take the user's, or C.UTF-8 where theirs is not.
void ChooseLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace

void GiveBackTerminal() {
  if (!active) return;
  active = 0;
  endwin();
  WriteOutModel();
}

CursesScreen::~CursesScreen() { GiveBackTerminal(); }

void CursesScreen::TakeOver() {
  static bool taken = false;
  if (taken) return;
  taken = true;
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: needs a terminal (standard input and output) to draw its screen\n",
                 program_);
    std::exit(1);
  }
  ChooseLocale();
  if (newterm(nullptr, stdout, stdin) == nullptr) {
    std::fprintf(stderr, "%s: cannot use this terminal (TERM=%s)\n", program_,
                 std::getenv("TERM") ? std::getenv("TERM") : "");
    std::exit(1);
  }
  int rows = 0;
  int columns = 0;
  getmaxyx(stdscr, rows, columns);
  if (rows < ROWS || columns < COLUMNS) {
    endwin();
    std::fprintf(stderr, "%s: needs a terminal of at least %d x %d; this one is %d x %d\n",
                 program_, COLUMNS, ROWS, columns, rows);
    std::exit(1);
  }
  active = 1;
  std::atexit(GiveBackTerminal);
  // ncurses would wait a whole second to tell a lone Esc from the start of
  // a key's sequence; the user's own ESCDELAY wins.
  if (std::getenv("ESCDELAY") == nullptr) set_escdelay(ESC_DELAY_MS);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) std::signal(s, OnSignal);
  cbreak();  // keys one by one; Ctrl-C still interrupts
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  StartColours();
  Blank();
  Redraw();
}

void CursesScreen::Redraw() {
  for (int r = 0; r < ROWS; ++r) {
    for (int c = 0; c < COLUMNS; ++c) DrawCell(r, c);
  }
  changed = true;
  Flush();
}

void CursesScreen::Flush() {
  if (!active || !changed) return;
  changed = false;
  if (model.row < ROWS && model.column < COLUMNS) move(model.row, model.column);
  refresh();
}

void CursesScreen::SetCursor(uint8_t row, uint8_t column) {
  TakeOver();
  model.row = row;
  model.column = column;
  changed = true;
}

void CursesScreen::WriteCell(uint8_t character, uint8_t attribute) {
  TakeOver();
  // Cells off the 80 x 25 screen are not there to be written.
  if (model.row >= ROWS || model.column >= COLUMNS) return;
  model.cells[model.row][model.column] = {character, attribute};
  DrawCell(model.row, model.column);
  changed = true;
}

void CursesScreen::ScrollUp(uint8_t lines, uint8_t blank_attribute, uint8_t top, uint8_t left,
                            uint8_t bottom, uint8_t right) {
  TakeOver();
  int last_row = bottom < ROWS ? bottom : ROWS - 1;
  int last_column = right < COLUMNS ? right : COLUMNS - 1;
  if (top > last_row || left > last_column) return;
  int height = last_row - top + 1;
  int shift = lines == 0 || lines >= height ? height : lines;
  for (int r = top; r <= last_row; ++r) {
    for (int c = left; c <= last_column; ++c) {
      model.cells[r][c] =
          r + shift <= last_row ? model.cells[r + shift][c] : Cell{' ', blank_attribute};
      DrawCell(r, c);
    }
  }
  changed = true;
}

void CursesScreen::Teletype(std::span<const char> text) {
  TakeOver();
  for (char ch : text) {
    auto c = static_cast<uint8_t>(ch);
    if (c == '\r') {
      model.column = 0;
    } else if (c == '\n') {
      ++model.row;
    } else if (c == '\b') {
      if (model.column > 0) --model.column;
    } else if (c == 7) {
      // The bell: nothing to draw, and no control byte for the terminal.
    } else {
      if (model.row < ROWS && model.column < COLUMNS) {
        model.cells[model.row][model.column].character = c;
        DrawCell(model.row, model.column);
      }
      if (++model.column >= COLUMNS) {
        model.column = 0;
        ++model.row;
      }
    }
    if (model.row >= ROWS) {
      // At the bottom the whole screen moves up a line.
      for (int r = 0; r < ROWS - 1; ++r) {
        for (int c2 = 0; c2 < COLUMNS; ++c2) model.cells[r][c2] = model.cells[r + 1][c2];
      }
      for (Cell& cell : model.cells[ROWS - 1]) cell = {' ', BLANK_ATTRIBUTE};
      model.row = ROWS - 1;
      for (int r = 0; r < ROWS; ++r) {
        for (int c2 = 0; c2 < COLUMNS; ++c2) DrawCell(r, c2);
      }
    }
  }
  changed = true;
}

}  // namespace qxfax::linux
