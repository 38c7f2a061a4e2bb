// The launcher on the headless machine: parameter file, title screen,
// module start and the main loop.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "launcher/launcher.h"
#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/swap/swap.h"
#include "temp_dir_fixture.h"
#include "toolkit/screen_toolkit.h"

namespace {

// A memory-variable file with the scheme digit at 32 and the status text
// from 99; size bytes long.
std::string param_file(char scheme, const std::string& status, size_t size = 200) {
  std::string bytes(size, '\x1A');
  // Indexing the literal copies its zero bytes as well; a copy that stopped at the first zero
  // would end after the name.
  for (size_t i = 0; i < size && i < 32; ++i) bytes[i] = "SCHEME\0\0\0\0\0C\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"[i];
  if (size > 32) bytes[32] = scheme;
  // A character variable is padded with blanks.
  std::string field = status;
  if (field.size() < 30) field.resize(30, ' ');
  // Text longer than 30 characters is not cut here, so a case can check that the reader cuts it.
  // The file size does cut it: with 110 bytes only offsets 99 to 109 are filled, 11 characters.
  for (size_t i = 0; i < field.size() && 99 + i < size; ++i) bytes[99 + i] = field[i];
  return bytes;
}

// The title screen as it should stand after the start-up: every cell.
struct Expected {
  // 80 x 25 cells of two bytes, character first and then attribute, the layout of the video page,
  // so the two can be compared byte for byte.
  uint8_t cells[4000];
  void put(int row, int col, uint8_t ch, uint8_t attr) {
    // Rows and columns count from 1: row 2, column 1 is cell 80 and so byte 160. Nothing is
    // checked, so row must be 1 to 25 and col 1 to 80.
    cells[((row - 1) * 80 + col - 1) * 2] = ch;
    cells[((row - 1) * 80 + col - 1) * 2 + 1] = attr;
  }
  // Each byte becomes one cell, control codes included, and text that passes column 80 runs on
  // into the next row. Callers keep their text within the row.
  void print(int row, int col, const std::string& text, uint8_t attr) {
    for (size_t i = 0; i < text.size(); ++i) put(row, col + int(i), uint8_t(text[i]), attr);
  }
};

// Builds the screen in layers, and the order counts: first the background in rows 1 to 24, then
// the three title bars over it, then the texts over the bars. Row 25 belongs to none of them and
// keeps the attribute the screen was cleared in.
Expected title_screen(uint8_t background_char, uint8_t background, uint8_t title, const std::string& status,
                      uint8_t start_attr = 0x07) {
  Expected e;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col)
      e.put(row, col, row <= 24 ? background_char : ' ', row <= 24 ? background : start_attr);
  for (int col = 1; col <= 80; ++col) {
    e.put(1, col, 0xC4, title);
    e.put(2, col, ' ', title);
    e.put(24, col, ' ', title);
  }
  e.print(1, 2, "\xC4 KALVIR v 5.00", title);
  e.print(2, 2, "Poslovni sustav za trgovinu: veleprodaja, maloprodaja, osnovna sredstva, GK", title);
  e.print(1, 45, "Srijeda,20.12.1995", title);
  // Only the text before the first zero byte is shown; without one, find gives npos and substr
  // takes it all. Padding isn't needed, as the bar is already blank.
  e.print(24, 19, status.substr(0, status.find('\0')), title);
  return e;
}

// The cells where the screen differs from the expected one, "" if none.
std::string differences(const uint8_t* screen, const uint8_t* want) {
  std::string d;
  int n = 0;
  for (int i = 0; i < 2000; ++i)
    if (screen[2 * i] != want[2 * i] || screen[2 * i + 1] != want[2 * i + 1]) {
      // Describe the first six cells only and go on counting the rest, so that a wholly wrong
      // screen still gives a short message.
      if (++n > 6) continue;
      char b[80];
      // Turn the cell index back into row and column counted from 1: index 81 is row 81 / 80 + 1 =
      // 2, column 81 % 80 + 1 = 2.
      std::snprintf(b, sizeof b, "(%d,%d) %02X/%02X want %02X/%02X\n", i / 80 + 1, i % 80 + 1, screen[2 * i],
                    screen[2 * i + 1], want[2 * i], want[2 * i + 1]);
      d += b;
    }
  if (n > 6) d += std::to_string(n) + " cells differ\n";
  return d;
}

class LauncherTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // The status text and the colours are globals that outlive a test, so each test resets them.
    // The 31 bytes are 30 blanks and the ending zero.
    std::memcpy(status_text, std::string(30, ' ').c_str(), 31);
    title_colour = dialog_colour = menu_colour = menu_bar_colour = hot_letter_colour = notice_colour = 0;
  }
};

TEST_F(LauncherTest, ReadParametersByFileContent) {
  // The digits '1' to '5' give 1 to 5. Any other byte comes back as its own value, unsigned, so
  // '6' gives 54 and FFh gives 255. A file too short to hold offset 32 gives 0, and no file at all
  // gives 1.
  const struct {
    const char* what;
    std::string bytes;  // "" : no file
    int result;
    std::string status;
  } cases[] = {
      {"no file", "", 1, std::string(30, ' ')},
      {"digit 3", param_file('3', "Firma d.o.o."), 3, "Firma d.o.o." + std::string(18, ' ')},
      {"byte 4, not a digit", param_file('\x04', ""), 4, std::string(30, ' ')},
      {"other byte", param_file('x', ""), 'x', std::string(30, ' ')},
      {"shorter than 33 bytes", std::string(20, 'a'), 0, std::string(30, ' ')},
      {"110 bytes", param_file('2', "ABCDEFGHIJKLMNOP", 110), 2, "ABCDEFGHIJK" + std::string(19, ' ')},
      {"full text", param_file('1', std::string(40, 'z')), 1, std::string(30, 'z')},
      {"33 bytes", param_file('5', "ABC", 33), 5, std::string(30, ' ')},
      {"99 bytes", param_file('4', "ABC", 99), 4, std::string(30, ' ')},
      {"100 bytes", param_file('4', "ABC", 100), 4, "A" + std::string(29, ' ')},
      {"129 bytes", param_file('3', std::string(30, 'q'), 129), 3, std::string(30, 'q')},
      {"byte 1", param_file('\x01', ""), 1, std::string(30, ' ')},
      {"byte 5", param_file('\x05', ""), 5, std::string(30, ' ')},
      {"byte 0", param_file('\0', ""), 0, std::string(30, ' ')},
      {"digit 0", param_file('0', ""), '0', std::string(30, ' ')},
      {"digit 6", param_file('6', ""), '6', std::string(30, ' ')},
      {"byte FFh", param_file('\xFF', ""), 255, std::string(30, ' ')},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Remove the file of the case before, or a case without a file would read that one.
    unlink(path("PARAM.MEM").c_str());
    // A short file overwrites only the characters it holds: with 110 bytes, 11 are replaced and
    // the other 19 keep what was there. The blanks must be put back for each case.
    std::memcpy(status_text, std::string(30, ' ').c_str(), 31);
    if (!c.bytes.empty()) write_file("PARAM.MEM", c.bytes);
    EXPECT_EQ(read_parameters("PARAM.MEM"), c.result);
    EXPECT_EQ(std::string(status_text), c.status);
    // A text of 30 characters or more fills the field completely, and the zero behind it must
    // survive.
    EXPECT_EQ(status_text[30], '\0');
  }
}

TEST_F(LauncherTest, ParameterFileThatIsADirectoryCountsAsMissing) {
  // The name exists but can't be read as a file, so the result is the same 1 as for no file, with
  // the status text untouched.
  mkdir(path("PARAM.MEM").c_str(), 0755);
  EXPECT_EQ(read_parameters("PARAM.MEM"), 1);
  EXPECT_EQ(std::string(status_text), std::string(30, ' '));
}

TEST_F(LauncherTest, TitleScreenOfEachScheme) {
  const struct {
    char digit;
    uint8_t background_char, background_attr;
    // In each row notice is title with the blink bit 80h added: 57h gives D7h, 17h gives 97h.
    uint8_t title, dialog, menu, menu_bar, hot, notice;
  } cases[] = {
      {'1', 0xB0, 0x0F, 0x70, 0x0F, 0x07, 0x70, 0x0F, 0xF0},
      {'2', ' ', 0x10, 0x70, 0x0F, 0x30, 0x6F, 0x3F, 0xF0},
      {'3', ' ', 0x10, 0x57, 0x0F, 0x30, 0x6F, 0x3F, 0xD7},
      {'4', ' ', 0x70, 0x17, 0x0F, 0x30, 0x6F, 0x3F, 0x97},
      {'5', ' ', 0xB0, 0x70, 0x0F, 0x17, 0x0F, 0x1F, 0xF0},
      {'9', 0xB0, 0x0F, 0x70, 0x0F, 0x07, 0x70, 0x0F, 0xF0},  // unknown: scheme 1
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.digit);
    // Every scheme starts on a fresh machine with the console reset, so that no cell or attribute
    // of the scheme before can pass for a result.
    pc::boot_headless();
    console_reset();
    write_file("PARAM.MEM", param_file(c.digit, "KALVIR d.o.o."));
    launcher_start_up();
    EXPECT_EQ(title_colour, c.title);
    EXPECT_EQ(dialog_colour, c.dialog);
    EXPECT_EQ(menu_colour, c.menu);
    EXPECT_EQ(menu_bar_colour, c.menu_bar);
    EXPECT_EQ(hot_letter_colour, c.hot);
    EXPECT_EQ(notice_colour, c.notice);
    for (int row = 3; row <= 23; ++row)
      for (int col = 1; col <= 80; ++col) {
        ASSERT_EQ(pc::cell_char(row, col), c.background_char) << row << "," << col;
        ASSERT_EQ(pc::cell_attr(row, col), c.background_attr) << row << "," << col;
      }
    for (int row : {1, 2, 24})
      for (int col = 1; col <= 80; ++col) ASSERT_EQ(pc::cell_attr(row, col), c.title) << row << "," << col;
    // The background stops at row 24; the bottom row stays blank in attribute 07h under every
    // scheme.
    for (int col = 1; col <= 80; ++col) {
      ASSERT_EQ(pc::cell_char(25, col), ' ');
      ASSERT_EQ(pc::cell_attr(25, col), 0x07);
    }
  }
}

TEST_F(LauncherTest, EveryCellOfTheTitleScreen) {
  const struct {
    const char* what;
    std::string file;  // "" : no PARAM.MEM
    uint8_t background_char, background, title;
    std::string status;
  } cases[] = {
      {"scheme 1", param_file('1', "KALVIR d.o.o."), 0xB0, 0x0F, 0x70, "KALVIR d.o.o."},
      {"scheme 2", param_file('2', "Firma ^A^AK"), ' ', 0x10, 0x70, "Firma ^A^AK"},
      {"scheme 3", param_file('3', std::string(30, '#')), ' ', 0x10, 0x57, std::string(30, '#')},
      {"scheme 4", param_file('4', "T"), ' ', 0x70, 0x17, "T"},
      {"scheme 5", param_file('5', "   rub"), ' ', 0xB0, 0x70, "   rub"},
      {"no file", "", 0xB0, 0x0F, 0x70, ""},
      {"file too short for a scheme", std::string(32, 'x'), 0xB0, 0x0F, 0x70, ""},
      {"scheme byte 0", param_file('\0', "Z"), 0xB0, 0x0F, 0x70, "Z"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    pc::boot_headless();
    console_reset();
    // Cases without a file rely on this: the file of the case before would otherwise still be
    // there.
    unlink(path("PARAM.MEM").c_str());
    std::memcpy(status_text, std::string(30, ' ').c_str(), 31);
    if (!c.file.empty()) write_file("PARAM.MEM", c.file);
    launcher_start_up();
    // Comparing all 2000 cells also catches stray output between the texts, which checks of single
    // rows would miss.
    EXPECT_EQ(differences(pc::video_page0(), title_screen(c.background_char, c.background, c.title, c.status).cells),
              "");
    EXPECT_EQ(bios_cursor_type(), pc::kCursorHidden);
  }
}

TEST_F(LauncherTest, ScreenIsFirstClearedInTheConsolesStartingAttribute) {
  // The attribute under the cursor at start, without its blink bit.
  pc::poke(pc::kColourVideoSeg, 1, 0x9E);
  // The reset must follow the poke, since it takes the starting attribute from the screen. 9Eh
  // without the blink bit is 1Eh, and it stays visible in row 25, which the title screen doesn't
  // paint.
  console_reset();
  launcher_start_up();
  EXPECT_EQ(differences(pc::video_page0(), title_screen(0xB0, 0x0F, 0x70, "", 0x1E).cells), "");
}

TEST_F(LauncherTest, KeyboardTogglesAreSetWhateverTheyWere) {
  // Start with every bit set: the launcher must write the whole word, not just add its own two
  // bits to it.
  pc::pokew(pc::kBiosDataSeg, 0x17, 0xFFFF);
  launcher_start_up();
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x17), 0x60);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x18), 0x00);
}

TEST_F(LauncherTest, TitleRowsHoldTitleDateInformationAndStatus) {
  write_file("PARAM.MEM", param_file('2', "KALVIR d.o.o."));
  launcher_start_up();
  EXPECT_EQ(pc::row_text(1, 1, 1), "\xC4");
  EXPECT_EQ(pc::row_text(1, 2, 15), "\xC4 KALVIR v 5.00");
  // The title ends in column 16 and the date starts in 45, so 28 cells of the line show between
  // them; after the date 18 more run to column 80.
  EXPECT_EQ(pc::row_text(1, 17, 28), std::string(28, '\xC4'));
  EXPECT_EQ(pc::row_text(1, 45, 18), "Srijeda,20.12.1995");
  EXPECT_EQ(pc::row_text(1, 63, 18), std::string(18, '\xC4'));
  EXPECT_EQ(pc::cell_char(2, 1), ' ');
  EXPECT_NE(pc::cell_char(2, 2), ' ');
  EXPECT_EQ(pc::row_text(2, 79, 2), "  ");  // the information line ends before column 80
  EXPECT_EQ(pc::row_text(24, 1, 18), std::string(18, ' '));
  // The status field is columns 19 to 48, 30 characters with their padding.
  EXPECT_EQ(pc::row_text(24, 19, 30), "KALVIR d.o.o." + std::string(17, ' '));
  EXPECT_EQ(pc::row_text(24, 49, 32), std::string(32, ' '));
  // The keyboard toggles: Caps Lock and Num Lock on, the rest off.
  EXPECT_EQ(pc::peekw(pc::kBiosDataSeg, 0x17), 0x0060);
}

TEST_F(LauncherTest, StatusTextIsWrittenCharacterForCharacter) {
  std::string status = "50% %d";
  status += '\n';
  status += "dalje";
  write_file("PARAM.MEM", param_file('1', status));
  launcher_start_up();
  EXPECT_EQ(pc::row_text(24, 19, 6), "50% %d");
  // The line feed continues the text one row down, in the same column.
  EXPECT_EQ(pc::row_text(25, 25, 5), "dalje");
  // The bottom row is otherwise in 07h, so 70h here shows that the continued text brought the
  // title colour with it.
  EXPECT_EQ(pc::cell_attr(25, 25), 0x70);
}

TEST_F(LauncherTest, ZeroByteEndsTheStatusText) {
  std::string status = "ABCDEF";
  // The zero is added as a single character, so it becomes part of the string and the letters
  // behind it do reach the file.
  status += '\0';
  status += "GHIJ";
  write_file("PARAM.MEM", param_file('1', status));
  launcher_start_up();
  EXPECT_EQ(pc::row_text(24, 19, 10), "ABCDEF    ");
}

TEST_F(LauncherTest, NoParameterFileGivesSchemeOneAndABlankStatusRow) {
  launcher_start_up();
  // The shaded background character B0h belongs to scheme 1 alone, so it shows which scheme was
  // chosen.
  EXPECT_EQ(pc::cell_char(10, 10), 0xB0);
  EXPECT_EQ(pc::cell_attr(10, 10), 0x0F);
  EXPECT_EQ(pc::row_text(24, 1, 80), std::string(80, ' '));
  EXPECT_EQ(pc::cell_attr(24, 40), 0x70);
}

// ------------------------------------------------------------ start_module

class StartModuleTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    // Draw the title screen first and copy it afterwards, so that screen_unchanged() compares with
    // the screen a module is started from.
    launcher_start_up();
    std::memcpy(before_, pc::video_page0(), 4000);
  }
  bool screen_unchanged() const { return std::memcmp(before_, pc::video_page0(), 4000) == 0; }
  // A module program that logs its run, its arguments and what is active.
  void module(const std::string& name) {
    // The script writes its own name, the number of its arguments, the list of active programs and
    // its directory. The name is fixed in the script, so the log tells which file really ran,
    // whatever name it was started by.
    write_file(name, "#!/bin/sh\necho \"" + name + " $# $KALVIR_SWAP_ACTIVE $(pwd)\" >> '" + path("run.log") + "'\n",
               true);
  }
  uint8_t before_[4000];
};

TEST_F(StartModuleTest, MissingProgramDrawsNothingAndRunsNothing) {
  // The result is 0 here and also after a successful run, so it doesn't tell the two apart; the
  // screen and the count of released children do.
  EXPECT_EQ(start_module("GLOK.EXE", 0), 0);
  EXPECT_TRUE(screen_unchanged());
  EXPECT_EQ(machine->children_released(), 0);
}

TEST_F(StartModuleTest, ProgramRunsBehindTheNoticeAndTheScreenIsCleared) {
  module("GLOK.EXE");
  EXPECT_EQ(start_module("GLOK.EXE", 0), 0);
  // The two blanks after the 0 enclose an empty list of active programs: the module got no
  // arguments and sees no program marked as active.
  EXPECT_EQ(read_file("run.log"), "GLOK.EXE 0  " + dir + "\n");
  EXPECT_EQ(machine->children_released(), 1);
  // Cleared in the notice colour, cursor at the top-left.
  for (int row : {1, 12, 25}) {
    EXPECT_EQ(pc::cell_char(row, 40), ' ');
    EXPECT_EQ(pc::cell_attr(row, 40), notice_colour);
  }
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
}

// The child runs where the launcher stands, and the launcher stays there.
TEST_F(StartModuleTest, ProgramRunsInTheLaunchersDirectory) {
  mkdir(path("SUB").c_str(), 0755);
  // Change the directory before the start, so that the plain name GLOK.EXE can only mean the one
  // in SUB.
  ASSERT_EQ(dos_chdir("SUB"), 0);
  module("SUB/GLOK.EXE");
  start_module("GLOK.EXE", 0);
  EXPECT_EQ(read_file("run.log"), "SUB/GLOK.EXE 0  " + path("SUB") + "\n");
  char cwd[68];
  // Ask again after the child has ended: the launcher must still be in SUB.
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "SUB");
}

TEST_F(StartModuleTest, ScreenIsClearedWholeInTheNoticeColour) {
  module("GLOK.EXE");
  start_module("GLOK.EXE", 0);
  Expected cleared;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) cleared.put(row, col, ' ', uint8_t(notice_colour));
  EXPECT_EQ(differences(pc::video_page0(), cleared.cells), "");
}

// The five options are all set before the child runs, and only then.
TEST_F(StartModuleTest, SwapOptionsAreSetOnlyWhenTheProgramIsStarted) {
  int (*const options[5])(int) = {swap_allow_ems, swap_allow_xms, swap_allow_upper_memory, swap_restore_directory,
                                  swap_restore_video};
  module("GLOK.EXE");
  const struct {
    const char* what;
    const char* name;
    const char* active;
    // The value each option must have afterwards. In the second case the program exists but counts
    // as active, so it isn't started and the options stay 0.
    int value;
  } cases[] = {{"missing", "HARVO.EXE", "", 0}, {"active", "GLOK.EXE", "GLOK.EXE", 0}, {"started", "GLOK.EXE", "", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto option : options) option(0);
    setenv(pc::kSwapActiveEnv, c.active, 1);
    start_module(c.name, 0);
    unsetenv(pc::kSwapActiveEnv);
    // An option's setter returns the value it replaces, so this call reads what start_module left
    // and clears it at once.
    for (auto option : options) EXPECT_EQ(option(0), c.value);
  }
}

// A child on the launcher's machine sees the loading notice over the title
// screen: box 20..53 x 20..22 in frame style 3, its shadow, the text.
TEST_F(StartModuleTest, ChildStartsBehindTheLoadingNotice) {
  pc::HeadlessOptions options;
  // The child is a process of its own; sharing lets it see the launcher's screen and dump it while
  // the notice is up. After start_module returns it would be too late, as the screen is cleared by
  // then.
  options.share_with_children = true;
  machine = &pc::boot_headless(options);
  console_reset();
  write_file("PARAM.MEM", param_file('3', "KALVIR d.o.o."));
  launcher_start_up();
  std::filesystem::copy_file(MACHINE_CHILD, path("child"));
  write_file("GLOK.EXE", "#!/bin/sh\nexec '" + path("child") + "' check dump '" + path("screen") + "'\n", true);
  Expected want;
  // Begin with the title screen as drawn and lay the notice over it, so that all cells around the
  // box are checked to be untouched.
  std::memcpy(want.cells, pc::video_page0(), 4000);
  // The shadow changes only the attribute and keeps the characters under it. It is laid before the
  // box, which then covers most of it: columns 54 and 55 beside the box and row 23 below it
  // remain.
  for (int row = 21; row <= 23; ++row)
    for (int col = 22; col <= 55; ++col) want.cells[((row - 1) * 80 + col - 1) * 2 + 1] = 0x07;
  for (int row = 20; row <= 22; ++row)
    for (int col = 20; col <= 53; ++col) want.put(row, col, ' ', 0x70);
  want.put(20, 20, 0xD5, 0x57);
  want.put(20, 53, 0xB8, 0x57);
  want.put(22, 20, 0xD4, 0x57);
  want.put(22, 53, 0xBE, 0x57);
  for (int col = 21; col <= 52; ++col) {
    want.put(20, col, 0xCD, 0x57);
    want.put(22, col, 0xCD, 0x57);
  }
  want.put(21, 20, 0xB3, 0x57);
  want.put(21, 53, 0xB3, 0x57);
  // The 32 characters fill the box from column 21 to 52, in the blinking form of the title colour
  // 57h.
  want.print(21, 21, " U~itavam modul. Pri~ekajte ... ", 0xD7);

  start_module("GLOK.EXE", 0);
  const std::string screen = read_file("screen");
  // Check the size first: the comparison reads 4000 bytes and would run past the end of a shorter
  // dump.
  ASSERT_EQ(screen.size(), 4000u);
  EXPECT_EQ(differences(reinterpret_cast<const uint8_t*>(screen.data()), want.cells), "");
}

TEST_F(StartModuleTest, KeepScreenLeavesTheNoticeBox) {
  module("GLOK.EXE");
  // With 1 as the second argument the screen isn't cleared after the program, so the box, its
  // frame and its shadow are still there to check.
  start_module("GLOK.EXE", 1);
  EXPECT_EQ(pc::row_text(21, 21, 32), " U~itavam modul. Pri~ekajte ... ");
  EXPECT_EQ(pc::cell_attr(21, 21), notice_colour);
  EXPECT_EQ(pc::cell_char(20, 20), 0xD5);  // frame style 3
  EXPECT_EQ(pc::cell_attr(20, 20), title_colour);
  EXPECT_EQ(pc::cell_attr(23, 22), 0x07);  // the shadow
}

TEST_F(StartModuleTest, ActiveProgramIsNotStartedAgain) {
  module("GLOK.EXE");
  // The list is separated by semicolons and GLOK.EXE stands second, so the whole list has to be
  // searched, not just its start.
  setenv(pc::kSwapActiveEnv, "TREBIOS.EXE;GLOK.EXE", 1);
  start_module("GLOK.EXE", 0);
  unsetenv(pc::kSwapActiveEnv);
  EXPECT_TRUE(screen_unchanged());
  EXPECT_EQ(read_file("run.log"), "");
}

TEST_F(StartModuleTest, EditorIsLookedForAlongThePath) {
  mkdir(path("bin").c_str(), 0755);
  module("bin/pirnu.exe");
  // Copy the value into a string before the next setenv, which may make the pointer from getenv
  // invalid.
  const std::string old_path = getenv("PATH");
  setenv("PATH", (path("bin") + ":" + old_path).c_str(), 1);
  start_module("PIRNU.EXE", 0);
  // A lower-case name is no editor: its missing file stops it.
  start_module("pirnu.exe", 0);
  setenv("PATH", old_path.c_str(), 1);
  // One line in the log: the first call found the lower-case file through PATH, the second one
  // started nothing.
  EXPECT_EQ(read_file("run.log"), "bin/pirnu.exe 0  " + dir + "\n");
}

// ------------------------------------------------------------ main loop

class MainLoopTest : public LauncherTest {
 protected:
  // launcher_main ends the program by throwing pc::ProgramExit, and its code is the result here.
  // Other exceptions pass through, so a test whose keys run out too early fails with
  // pc::NoMoreInput.
  int run_to_exit() {
    try {
      launcher_main();
    } catch (const pc::ProgramExit& e) {
      return e.code;
    }
  }
};

TEST_F(MainLoopTest, ExitDialogYesEndsWithAClearScreenAndTheNormalCursor) {
  write_file("PARAM.MEM", param_file('4', "KALVIR d.o.o."));
  key(pc::kKeyEsc);
  key(pc::kKeyEnter);  // "DA" is highlighted first
  EXPECT_EQ(run_to_exit(), 0);
  Expected cleared;
  for (int row = 1; row <= 25; ++row)
    for (int col = 1; col <= 80; ++col) cleared.put(row, col, ' ', 0x07);
  // Scheme 4 is in use, yet the screen is left in plain 07h: none of the scheme's colours may stay
  // behind after the exit.
  EXPECT_EQ(differences(pc::video_page0(), cleared.cells), "");
  EXPECT_EQ(current_text_attribute(), 0x07);
  EXPECT_EQ(bios_cursor_type(), pc::kCursorNormal);
  EXPECT_EQ(cursor_row(), 1);
  EXPECT_EQ(cursor_column(), 1);
}

TEST_F(MainLoopTest, MenuBoxAndExitDialogGeometry) {
  write_file("PARAM.MEM", param_file('2', ""));
  key(pc::kKeyEsc);
  // A queued step keeps its place among the keys and runs when the reading gets to it. Here that
  // is after the first Esc, with the dialog on the screen and waiting.
  machine->queue_step([] {
    // The dialog: box 28..48 x 14..19, question, separator, choices.
    EXPECT_EQ(pc::screen_text(28, 14, 48, 19),
              "┌───────────────────┐\n"
              "│Izlaz iz programa ?│\n"
              "├───────────────────┤\n"
              "│  DA               │\n"
              "│  NE               │\n"
              "└───────────────────┘\n");
    // The highlighted choice DA is shown in dialog_colour and the other one, NE, in title_colour.
    EXPECT_EQ(pc::cell_attr(17, 29), dialog_colour);
    EXPECT_EQ(pc::cell_attr(18, 29), title_colour);
    // The menu box under it: style 3 frame, separators, row 19 blank.
    EXPECT_EQ(pc::cell_char(4, 20), 0xD5);
    EXPECT_EQ(pc::cell_char(4, 52), 0xB8);
    EXPECT_EQ(pc::cell_char(20, 20), 0xD4);
    EXPECT_EQ(pc::row_text(6, 20, 2), "\xC3\xC4");
    EXPECT_EQ(pc::row_text(5, 21, 31), "  MATI^NI PODACI               ");
    EXPECT_EQ(pc::row_text(19, 21, 7), "       ");
    EXPECT_EQ(pc::cell_attr(21, 22), 0x07);  // shadow row
    EXPECT_EQ(pc::cell_attr(5, 53), 0x07);   // shadow column
    EXPECT_EQ(pc::row_text(23, 15, 50), "           Mati~ni podaci za aplikaciju           ");
  });
  key(pc::kKeyEsc);
  std::string menu_after;
  machine->queue_step([&] { menu_after = pc::row_text(17, 21, 31); });
  // The dialog was closed by the Esc before, so this one opens it again, and Enter then takes DA.
  key(pc::kKeyEsc);
  key(pc::kKeyEnter);
  EXPECT_EQ(run_to_exit(), 0);
  // Esc in the dialog brought the menu back, on entry 1.
  EXPECT_EQ(menu_after, "  EDITOR                       ");
}

TEST_F(MainLoopTest, NoInTheDialogBringsTheMenuBackOnEntryOne) {
  write_file("PARAM.MEM", param_file('3', ""));
  // Move to the third entry, row 9, so that a return to entry 1 can be told from a bar that simply
  // stayed where it was.
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  key(pc::kKeyEsc);
  key(pc::kKeyDown);   // to "NE"
  key(pc::kKeyEnter);
  int highlighted_row = 0;
  machine->queue_step([&] {
    // The seven entries stand in the odd rows 5 to 17, with separators between them; column 30
    // lies inside the bar, so its attribute shows which entry is highlighted.
    for (int row = 5; row <= 17; row += 2)
      if (pc::cell_attr(row, 30) == menu_bar_colour) highlighted_row = row;
    // Nothing of the dialog is left.
    EXPECT_NE(pc::row_text(15, 29, 19), "Izlaz iz programa ?");
  });
  // No exit is chosen: the menu asks for another key after the last step, and the empty queue ends
  // the loop with this exception.
  EXPECT_THROW(launcher_main(), pc::NoMoreInput);
  EXPECT_EQ(highlighted_row, 5);
}

TEST_F(MainLoopTest, HotLetterStartsTheModuleAndTheMenuComesBack) {
  write_file("GLOK.EXE", "#!/bin/sh\necho ran >> '" + path("run.log") + "'\n", true);
  std::string title_before;
  // This step stands before the first key, so it takes the title row as first drawn, for
  // comparison with the one after the module has run.
  machine->queue_step([&] { title_before = pc::row_text(1, 1, 80); });
  type("g");
  std::string title_after;
  int highlighted_row = 0;
  machine->queue_step([&] {
    title_after = pc::row_text(1, 1, 80);
    for (int row = 5; row <= 17; row += 2)
      if (pc::cell_attr(row, 30) == menu_bar_colour) highlighted_row = row;
  });
  // The same letter in upper case must start the module too; the second "ran" in the log comes
  // from this one.
  type("G");
  EXPECT_THROW(launcher_main(), pc::NoMoreInput);
  EXPECT_EQ(read_file("run.log"), "ran\nran\n");
  EXPECT_EQ(title_after, title_before);
  EXPECT_EQ(highlighted_row, 5);
}

// Each entry's hot letter starts the file of its entry.
TEST_F(MainLoopTest, EveryEntryStartsItsOwnProgram) {
  for (const char* name : {"SOLVARK.EXE", "HARVO.EXE", "KESTU.EXE", "DRAMBEL.EXE", "GLOK.EXE", "TREBIOS.EXE",
                           "PIRNU.EXE"})
    write_file(name, std::string("#!/bin/sh\necho ") + name + " $# >> '" + path("run.log") + "'\n", true);
  // One letter for each entry, from the top of the menu to the bottom. The order of the names in
  // the log then proves which letter starts which file, and the 0 behind each that no arguments
  // are passed.
  type("tvmogue");
  EXPECT_THROW(launcher_main(), pc::NoMoreInput);
  EXPECT_EQ(read_file("run.log"),
            "SOLVARK.EXE 0\nHARVO.EXE 0\nKESTU.EXE 0\nDRAMBEL.EXE 0\nGLOK.EXE 0\nTREBIOS.EXE 0\nPIRNU.EXE 0\n");
}

// A missing program only brings the menu back, drawn afresh on entry 1.
TEST_F(MainLoopTest, MissingProgramBringsTheMenuBackOnEntryOne) {
  // Leave entry 1 before the hot letter, since the test is about the bar going back to it.
  key(pc::kKeyDown);
  key(pc::kKeyDown);
  type("o");
  int highlighted = 0, highlights = 0;
  std::string description;
  machine->queue_step([&] {
    for (int row = 5; row <= 17; row += 2)
      if (pc::cell_attr(row, 30) == menu_bar_colour) {
        highlighted = row;
        // Count the highlighted rows as well: a menu that wasn't drawn afresh could show the old
        // bar and the new one together.
        ++highlights;
      }
    description = pc::row_text(23, 1, 80);
  });
  EXPECT_THROW(launcher_main(), pc::NoMoreInput);
  EXPECT_EQ(machine->children_released(), 0);
  EXPECT_EQ(highlights, 1);
  EXPECT_EQ(highlighted, 5);
  EXPECT_EQ(description,
            std::string(14, ' ') + "           Mati~ni podaci za aplikaciju           " + std::string(16, ' '));
}

TEST_F(MainLoopTest, KeyboardTogglesAreSetAgainAfterTheEditorOnly) {
  write_file("PIRNU.EXE", "#!/bin/sh\nexit 0\n", true);
  write_file("GLOK.EXE", "#!/bin/sh\nexit 0\n", true);
  uint16_t after_glok = 0, after_editor = 0;
  // Put in a value that differs from 0060h in both bytes while the first menu waits, after the
  // start-up has set its own. If it is still there later, nobody has written the word since.
  machine->queue_step([] { pc::pokew(pc::kBiosDataSeg, 0x17, 0x0390); });
  type("g");
  machine->queue_step([&] {
    after_glok = pc::peekw(pc::kBiosDataSeg, 0x17);
    // Set the odd value again before the editor is started, so that the 0060h found afterwards can
    // only have been written after this step.
    pc::pokew(pc::kBiosDataSeg, 0x17, 0x0390);
  });
  type("e");
  machine->queue_step([&] { after_editor = pc::peekw(pc::kBiosDataSeg, 0x17); });
  EXPECT_THROW(launcher_main(), pc::NoMoreInput);
  EXPECT_EQ(after_glok, 0x0390);
  EXPECT_EQ(after_editor, 0x0060);
}

}  // namespace
