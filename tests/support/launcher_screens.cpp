/*
 * Draws the launcher's expected screens into an 80x25 model and compares a terminal with them,
 * cell by cell. A screen is built in layers: title_screen lays the background, menu_screen copies
 * that and adds the menu, and the add_ functions paint over whatever model they get, so later
 * drawing replaces earlier cells. wait_for_screen then pumps the terminal until differences
 * returns an empty string, which stands for success in the checks here. The rest builds the
 * launcher's parameter file, starts it and reads its child processes. Rows, columns and scheme
 * numbers count from 1.
 */
#include "tests/support/launcher_screens.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// The values follow the field order of Scheme. In the second row the background is a blank in
// 0x10, title 0x70, dialog 0x0F, menu 0x30, menu_bar 0x6F, hot_letter 0x3F and notice 0xF0.
const Scheme kSchemes[5] = {
    {0xB0, 0x0F, 0x70, 0x0F, 0x07, 0x70, 0x0F, 0xF0},
    {' ', 0x10, 0x70, 0x0F, 0x30, 0x6F, 0x3F, 0xF0},
    {' ', 0x10, 0x57, 0x0F, 0x30, 0x6F, 0x3F, 0xD7},
    {' ', 0x70, 0x17, 0x0F, 0x30, 0x6F, 0x3F, 0x97},
    {' ', 0xB0, 0x70, 0x0F, 0x17, 0x0F, 0x1F, 0xF0},
};

const char kInformationLine[] = "Poslovni sustav za trgovinu: veleprodaja, maloprodaja, osnovna sredstva, GK";

// One line of the main menu. The text is padded to 31 characters so that it fills columns 21 to 51
// between the box sides. hot_offset counts from 0 within the text: offset 4 in the first entry is
// the T at column 25.
struct Entry {
  int row;
  const char* text;
  int hot_offset;
  char hot;
  const char* description;
};
// The entries lie on the odd rows 5 to 17, which leaves the even rows to the separators that
// menu_screen draws.
const Entry kEntries[7] = {
    {5, "  MATI^NI PODACI               ", 4, 'T', "           Mati~ni podaci za aplikaciju           "},
    {7, "  VELEPRODAJA                  ", 2, 'V', "         Sustav veleprodaje sa fakturiranjem      "},
    {9, "  MALOPRODAJA                  ", 2, 'M', "           Sustav vi{estrukih maloprodaja         "},
    {11, "  OSNOVNA SREDSTVA             ", 2, 'O', "  Sustav obra~una amortizacije i revalorizacije OS"},
    {13, "  GLAVNA KNJIGA                ", 2, 'G', "         Glavna knjiga sa analiti~kim kontima     "},
    {15, "  USLU@NI PROGRAMI             ", 2, 'U', "            Uslu`ni programi za aplikaciju        "},
    {17, "  EDITOR                       ", 2, 'E', "            Poziv editora iz aplikacije           "},
};

struct Frame {
  uint8_t tl, tr, bl, br, side, edge;
};
// Style 1 has single lines and style 2 double ones. Style 3 has double horizontal lines with
// single sides, and any other number gives the reverse, single horizontal lines with double sides.
Frame frame_chars(int style) {
  switch (style) {
    case 1: return {0xDA, 0xBF, 0xC0, 0xD9, 0xB3, 0xC4};
    case 2: return {0xC9, 0xBB, 0xC8, 0xBC, 0xBA, 0xCD};
    case 3: return {0xD5, 0xB8, 0xD4, 0xBE, 0xB3, 0xCD};
    default: return {0xD6, 0xB7, 0xD3, 0xBD, 0xBA, 0xC4};
  }
}

std::string hex2(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFF);
  return b;
}

}  // namespace

// Nothing is clipped here and at() does not check its index, so the rectangle must lie within
// columns 1 to 80 and rows 1 to 25.
void ScreenModel::fill(int left, int top, int right, int bottom, uint8_t ch, uint8_t attr) {
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) at(r, c) = {ch, attr};
}

// Text that runs past column 80 is cut off and does not wrap into the next row. The row itself
// must be valid.
void ScreenModel::print(int row, int col, std::string_view text, uint8_t attr) {
  for (size_t i = 0; i < text.size() && col + int(i) <= 80; ++i)
    at(row, col + int(i)) = {uint8_t(text[i]), attr};
}

// Characters stay as they are. The right and bottom limits are clipped, so a shadow may hang over
// those edges of the screen.
void ScreenModel::paint_attr(int left, int top, int right, int bottom, uint8_t attr) {
  for (int r = top; r <= bottom && r <= 25; ++r)
    for (int c = left; c <= right && c <= 80; ++c) at(r, c).attr = attr;
}

void ScreenModel::box(int left, int top, int right, int bottom, uint8_t fill_attr, uint8_t frame, uint8_t shadow,
                      int style) {
  // The shadow lies two columns right and one row down and must come first: the interior then
  // covers the overlap and leaves a strip at the right and the bottom. An attribute of 0 means no
  // shadow.
  if (shadow) paint_attr(left + 2, top + 1, right + 2, bottom + 1, shadow);
  // The low three bits of fill_attr become the background of the interior: 0x6F gives 0x70, and
  // 0xF0 gives 0x00.
  fill(left, top, right, bottom, ' ', uint8_t((fill_attr & 7) << 4));
  const Frame f = frame_chars(style);
  for (int c = left; c <= right; ++c) {
    at(top, c) = {f.edge, frame};
    at(bottom, c) = {f.edge, frame};
  }
  for (int r = top + 1; r < bottom; ++r) {
    at(r, left) = {f.side, frame};
    at(r, right) = {f.side, frame};
  }
  // The corners come last because the loop over the columns has put edge characters there.
  at(top, left) = {f.tl, frame};
  at(top, right) = {f.tr, frame};
  at(bottom, left) = {f.bl, frame};
  at(bottom, right) = {f.br, frame};
}

// The number is not checked; it must be 1 to 5.
const Scheme& scheme(int number) { return kSchemes[number - 1]; }

// tm_wday is 0 on Sunday, so the names start there. Day and month have no leading zero: 5 March
// 1996 gives "Utorak,5.3.1996".
std::string weekday_date_now() {
  static const char* const names[7] = {"Nedelja,", "Ponedeljak,", "Utorak,", "Srijeda,",
                                       "^etvrtak,", "Petak,", "Subota,"};
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d.%d.%d", names[tm.tm_wday], tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

ScreenModel title_screen(int n, std::string_view status, std::string_view weekday_date) {
  const Scheme& s = scheme(n);
  ScreenModel m;
  // The background ends at row 24. Row 25 keeps the model's default cells, blanks in 0x07.
  m.fill(1, 1, 80, 24, s.background_char, s.background);
  m.fill(1, 1, 80, 1, 0xC4, s.title);
  m.fill(1, 2, 80, 2, ' ', s.title);
  m.print(1, 2, "\xC4 KALVIR v 5.00", s.title);
  m.print(2, 2, kInformationLine, s.title);
  m.print(1, 45, weekday_date, s.title);
  m.fill(1, 24, 80, 24, ' ', s.title);
  // The status text goes out as console output: a line feed moves down in
  // the same column. Other control bytes do not occur in the fixtures.
  std::string text(status.substr(0, 30));
  text.resize(30, ' ');
  int row = 24, col = 19;
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i) {
    // The column stays where it is: "AB\nC" puts A and B at columns 19 and 20 of row 24 and C at
    // column 21 of row 25. That is the model's last row, so a fixture has room for one line feed.
    if (text[i] == '\n') {
      ++row;
      continue;
    }
    m.at(row, col++) = {uint8_t(text[i]), s.title};
  }
  return m;
}

ScreenModel menu_screen(int n, std::string_view status, std::string_view weekday_date, int current) {
  const Scheme& s = scheme(n);
  ScreenModel m = title_screen(n, status, weekday_date);
  m.box(20, 4, 52, 20, s.menu_bar, s.menu, 0x07, 3);
  for (int row = 6; row <= 18; row += 2) {
    m.at(row, 20) = {0xC3, s.menu};
    for (int c = 21; c <= 51; ++c) m.at(row, c) = {0xC4, s.menu};
    m.at(row, 52) = {0xB4, s.menu};
  }
  for (const Entry& e : kEntries) {
    m.print(e.row, 21, e.text, s.menu);
    // The hot letter goes over the character just printed, so it must follow the print of its
    // entry.
    m.at(e.row, 21 + e.hot_offset) = {uint8_t(e.hot), s.hot_letter};
  }
  m.fill(1, 23, 80, 23, ' ', s.menu);
  // Each description is printed over the one before; all are 50 long.
  m.print(23, 15, kEntries[current - 1].description, s.menu);
  // The current entry is printed again as a whole in the bar's attribute, which also takes the
  // colour off its hot letter. Before the loop this would be overwritten.
  m.print(kEntries[current - 1].row, 21, kEntries[current - 1].text, s.menu_bar);
  return m;
}

// The question is on row 15, a separator on row 16 and the two answers on rows 17 and 18. DA has
// the dialog attribute because it is the answer selected when the dialog opens.
void add_exit_dialog(ScreenModel* m, int n) {
  const Scheme& s = scheme(n);
  m->box(28, 14, 48, 19, s.dialog, s.title, 0x07, 1);
  m->print(15, 29, "Izlaz iz programa ?", s.title);
  m->at(16, 28) = {0xC3, s.title};
  for (int c = 29; c <= 47; ++c) m->at(16, c) = {0xC4, s.title};
  m->at(16, 48) = {0xB4, s.title};
  m->print(18, 29, "  NE               ", s.title);
  m->print(17, 29, "  DA               ", s.dialog);
}

void add_loading_notice(ScreenModel* m, int n) {
  const Scheme& s = scheme(n);
  m->box(20, 20, 53, 22, s.notice, s.title, 0x07, 3);
  m->print(21, 21, " U~itavam modul. Pri~ekajte ... ", s.notice);
}

std::string differences_in(const PtyScreen::Snapshot& t, const ScreenModel& model, int left, int top, int right,
                           int bottom) {
  // A larger terminal is accepted, since the model covers just its top left 80x25 cells. A smaller
  // one is reported by size instead of cell by cell.
  if (t.rows < 25 || t.cols < 80) return "terminal is " + std::to_string(t.cols) + "x" + std::to_string(t.rows);
  std::ostringstream d;
  int count = 0;
  for (int r = top; r <= bottom; ++r)
    for (int c = left; c <= right; ++c) {
      const ScreenModel::Cell& want = model.at(r, c);
      const std::string want_ch = dos_char_utf8(want.ch);
      const std::string got_ch = t.at(r, c).utf8;
      const int got_attr = t.dos_attr_at(r, c);
      if (want_ch == got_ch && want.attr == got_attr) continue;
      // Counting goes on after the eighth listed cell so that the last line can give the total: 12
      // mismatches make eight lines and "... 12 cells differ".
      if (++count <= 8)
        d << "(" << r << "," << c << ") want '" << want_ch << "' " << hex2(want.attr) << " got '" << got_ch << "' "
          << hex2(got_attr) << "\n";
    }
  if (count > 8) d << "... " << count << " cells differ\n";
  return d.str();
}

std::string differences(const PtyScreen::Snapshot& t, const ScreenModel& model, int top, int bottom) {
  return differences_in(t, model, 1, top, 80, bottom);
}

std::string differences(const PtyScreen& terminal, const ScreenModel& model, int top, int bottom) {
  return differences(terminal.snapshot(), model, top, bottom);
}

std::string param_mem(uint8_t scheme_byte, std::string_view status, size_t size) {
  // Three character variables: BOJA at 0 (value at 32), FILIJALA at 34
  // (value at 66), FIRMA at 67 (value at 99 to 129), then the end mark.
  auto header = [](std::string* out, const char* name, int length) {
    std::string h(32, '\0');
    // As many bytes are replaced as the name has, so the header stays 32 bytes long and the
    // offsets after it hold.
    h.replace(0, std::string_view(name).size(), name);
    h[11] = char(0xC3);
    // The length includes the value's closing zero byte: 2 for the one scheme byte, 31 for the 30
    // characters of status text.
    h[16] = char(length);
    *out += h;
  };
  std::string f;
  header(&f, "BOJA", 2);
  f += char(scheme_byte);
  f += '\0';
  header(&f, "FILIJALA", 1);
  f += '\0';
  header(&f, "FIRMA", 31);
  std::string text(status.substr(0, 30));
  text.resize(30, ' ');
  f += text;
  f += '\0';
  f += '\x1A';
  // The contents come to 131 bytes with the end mark at offset 130. A smaller size gives a
  // truncated file, a larger one a tail of zero bytes.
  f.resize(size, '\0');
  return f;
}

bool start_launcher(PtyScreen* screen, const TempDir& dir, int rows, int cols,
                    const std::map<std::string, std::string>& env) {
  StartOptions o;
  o.rows = rows;
  o.cols = cols;
  o.cwd = dir.path();
  o.env = env;
  return screen->start({bin_path("kalvir")}, o);
}

std::string wait_for_screen(PtyScreen* terminal, const ScreenModel& model, int timeout_ms) {
  // The result is not used, because the comparison after the settling decides. A screen that
  // matched for a moment and then changed counts as different.
  terminal->wait_for([&](const PtyScreen& t) { return differences(t, model).empty(); }, timeout_ms);
  // Let a screen that is still being written finish before judging it.
  terminal->settle(50, 1000);
  return differences(*terminal, model);
}

// The dialog is drawn on a copy of the model, so the caller's screen stays usable. Enter is sent
// after the dialog has been seen, or the key could reach the menu instead.
std::string leave_through_exit_dialog(PtyScreen* terminal, const ScreenModel& under, int scheme_number) {
  terminal->press(PtyScreen::Key::Escape);
  ScreenModel dialog = under;
  add_exit_dialog(&dialog, scheme_number);
  if (std::string diff = wait_for_screen(terminal, dialog); !diff.empty())
    return "exit dialog: " + diff + "\n" + terminal->screen_text();
  terminal->press(PtyScreen::Key::Enter);
  if (!terminal->wait_exit()) return "still running after DA";
  if (terminal->exit_code() != 0) return "exit code " + std::to_string(terminal->exit_code());
  return "";
}

std::string wait_for_first_screen(PtyScreen* terminal, std::string* date,
                                  const std::function<ScreenModel(const std::string&)>& model) {
  std::string diff = wait_for_screen(terminal, model(*date));
  const std::string later = weekday_date_now();
  // A second try is made just when the first failed and the date has changed, as in a run started
  // at 23:59:59. It can be short, since the screen has had its time to appear.
  if (!diff.empty() && later != *date) {
    *date = later;
    diff = wait_for_screen(terminal, model(*date), 1000);
  }
  return diff;
}

// Linux lists here the children of the process's main thread. If the file cannot be opened, as
// when the process is gone, the list is empty.
std::vector<int> child_pids(int pid) {
  std::vector<int> pids;
  std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
  int p;
  while (f >> p) pids.push_back(p);
  return pids;
}

}  // namespace e2e
