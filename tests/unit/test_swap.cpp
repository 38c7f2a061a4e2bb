// The swap facility: limits, identifiers, program lookup, restore options.
#include <signal.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/headless/headless.h"
#include "platform/pc/restart.h"
#include "platform/swap/swap.h"
#include "temp_dir_fixture.h"

namespace {

class SwapTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    // Both options keep their value between calls, and some tests end with one switched off, so
    // each test starts by switching them on.
    swap_restore_directory(1);
    swap_restore_video(1);
  }
  void TearDown() override {
    // The carried identifier and the environment variable belong to the process, not to the
    // fixture. Left set, they would show up in the last field of the next test's log lines, which
    // are compared whole.
    pc::swap_carry_identifier("");
    unsetenv(pc::kSwapActiveEnv);
    TempDirTest::TearDown();
  }
  // A program that logs its arguments, its folder and the active list.
  void logger(const std::string& name) {
    // One run appends one line of four fields divided by bars, so the number of lines is the
    // number of runs. The shell joins its arguments with single spaces in the second field.
    write_file(name,
               "#!/bin/sh\necho \"$0|$*|$(pwd)|$KALVIR_SWAP_ACTIVE\" >> '" + path("run.log") + "'\n", true);
  }
};

TEST_F(SwapTest, ArgumentsOverTheirLimitsRunNothing) {
  logger("A.EXE");
  // "A.EXE " is 6 characters and 107 more make 113, the longest command taken; one more is
  // refused. For the two directory arguments the limit lies between 62 and 63.
  const std::string at_limit = "A.EXE " + std::string(113 - 6, 'x');
  const std::string over = at_limit + "x";
  const std::string dir62(62, 'd'), dir63(63, 'd');
  EXPECT_EQ(swap_run_program(over.c_str(), 0, "", ""), -1);
  EXPECT_EQ(swap_run_program("A.EXE", 0, dir63.c_str(), ""), -1);
  EXPECT_EQ(swap_run_program("A.EXE", 0, "", dir63.c_str()), -1);
  EXPECT_EQ(read_file("run.log"), "");
  // The last argument only has to fit: no folder of 62 d's is made here, and the program still
  // runs.
  EXPECT_EQ(swap_run_program(at_limit.c_str(), 0, "", dir62.c_str()), 0);
  // The sum follows the fields of the log line: program path, bar, 107 letters, bar, folder, then
  // the last bar and the newline.
  EXPECT_EQ(read_file("run.log").size(), path("A.EXE").size() + 1 + 107 + 1 + dir.size() + 2);
}

TEST_F(SwapTest, CommandWordsBecomeArgumentsWithoutAShell) {
  logger("GLOK.EXE");
  // A shell would expand $HOME and end the command at the semicolon. Here both reach the program
  // as typed, and only the spaces divide words.
  EXPECT_EQ(swap_run_program("glok.exe  one   $HOME;two", 1024, "", ""), 0);
  EXPECT_EQ(read_file("run.log"), path("GLOK.EXE") + "|one $HOME;two|" + dir + "|\n");
  EXPECT_EQ(machine->children_released(), 1);
}

TEST_F(SwapTest, ProgramWithoutExtensionIsFoundAsComExeOrBat) {
  logger("TOOL.BAT");
  // Only the .BAT file exists, so the lookup has to add the extension itself and match the
  // lower-case name to the upper-case file.
  EXPECT_EQ(swap_run_program("tool", 0, "", ""), 0);
  EXPECT_NE(read_file("run.log").find("TOOL.BAT"), std::string::npos);
}

// The facility's message comes after the screen as the caller left it (a
// loading notice, box and shadow below it) has been shown, on the last row,
// which the notice does not touch, written over whole in 07h.
TEST_F(SwapTest, FailureMessageComesAfterTheNoticeOnARowOfItsOwn) {
  write_file("PLAIN.EXE", "#!/bin/sh\n");  // not executable
  write_file("JUNK.EXE", "MZ not a program for this host\n", true);
  // Status 2 covers both a name that is not found and a file without execute permission. Status 8
  // is for a file that was found and may be executed, but which the host cannot run.
  const struct {
    const char* command;
    int status;
    std::string message;
  } cases[] = {{"NOSUCH.EXE", 2, "Bad command or file name"},
               {"PLAIN.EXE", 2, "Bad command or file name"},
               {"JUNK.EXE", 8, "Cannot execute program"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.command);
    paint_screen('.', 0x1F);
    // Rows and columns are counted from 1 here and in row_text and cell_attr, but from 0 in the
    // BIOS calls, hence the two subtractions.
    for (int row = 20; row <= 23; ++row)
      for (int col = 20; col <= 55; ++col) bios_write_string(0, row - 1, col - 1, 0x4E, "N", 1);
    // The cursor is left inside the notice, so a message written at the cursor would spoil it and
    // fail the comparison below.
    bios_set_cursor_pos(0, 20, 52);
    std::string notice;
    for (int row = 1; row <= 25; ++row) notice += pc::row_text(row) + "\n";
    // Each row is 80 characters and a newline, so 24 * 81 characters keep rows 1 to 24. The
    // padding stands for the dots of row 25, which must all be gone.
    const std::string with_message =
        notice.substr(0, 24 * 81) + c.message + std::string(80 - c.message.size(), ' ') + "\n";
    std::vector<std::string> frames;
    // The callback holds a reference to frames, a local of this loop pass, so it has to be removed
    // before the pass ends.
    machine->on_present([&] {
      std::string screen;
      for (int row = 1; row <= 25; ++row) screen += pc::row_text(row) + "\n";
      frames.push_back(screen);
    });
    // The counter runs on from case to case, so only the difference belongs to this call: a delay
    // of 1.5 seconds.
    const int64_t waited = machine->waited_us(pc::WaitKind::Delay);
    EXPECT_EQ(swap_run_program(c.command, 0, "", ""), c.status);
    machine->on_present(nullptr);
    EXPECT_EQ(machine->waited_us(pc::WaitKind::Delay) - waited, 1500000);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(frames.front(), notice);
    EXPECT_EQ(frames.back(), with_message);
    for (int col : {1, 25, 80}) EXPECT_EQ(pc::cell_attr(25, col), 0x07) << col;
    EXPECT_EQ(pc::cell_attr(23, 55), 0x4E);
  }
  EXPECT_EQ(machine->children_released(), 1);  // JUNK.EXE alone was started
}

TEST_F(SwapTest, CurrentDirectoryComesBeforeThePath) {
  mkdir(path("bin").c_str(), 0755);
  logger("GLOK.EXE");
  logger("bin/GLOK.EXE");
  // The value is copied into a string because the setenv below may invalidate the pointer that
  // getenv returned.
  const std::string old_path = getenv("PATH");
  setenv("PATH", path("bin").c_str(), 1);
  swap_run_program("GLOK.EXE", 0, "", "");
  setenv("PATH", old_path.c_str(), 1);
  // The bar is part of the comparison, so the whole first field must be the path in the current
  // folder and not the one in bin.
  EXPECT_EQ(read_file("run.log").substr(0, path("GLOK.EXE").size() + 1), path("GLOK.EXE") + "|");
}

TEST_F(SwapTest, RunDirectoryIsUndoneWhenAsked) {
  logger("GLOK.EXE");
  mkdir(path("SUB").c_str(), 0755);
  char cwd[68];
  EXPECT_EQ(swap_run_program("\\GLOK.EXE", 0, "C:\\SUB", ""), 0);
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "");
  swap_restore_directory(0);
  // The relative name SUB works only because the call before went back to the root. With the
  // option off, this call leaves the parent in SUB.
  EXPECT_EQ(swap_run_program("\\GLOK.EXE", 0, "SUB", ""), 0);
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "SUB");
  EXPECT_EQ(read_file("run.log"), path("GLOK.EXE") + "||" + path("SUB") + "|\n" + path("GLOK.EXE") + "||" +
                                      path("SUB") + "|\n");
}

TEST_F(SwapTest, OptionsReturnTheirPreviousValue) {
  int (*options[])(int) = {swap_allow_ems, swap_allow_xms, swap_allow_upper_memory, swap_restore_directory,
                           swap_restore_video};
  for (auto option : options) {
    // The first call only sets a known state. The last one returns 1 and not 5, so a value such as
    // 5 is kept as plain on.
    option(0);
    EXPECT_EQ(option(1), 0);
    EXPECT_EQ(option(5), 1);
    EXPECT_EQ(option(0), 1);
  }
}

TEST_F(SwapTest, IdentifiersOfProgramsAboveAreActiveForTheChild) {
  logger("GLOK.EXE");
  setenv(pc::kSwapActiveEnv, "SOLVARK.EXE", 1);
  // The carried name is appended after those already in the environment, divided by a semicolon.
  // It is meant for the child's list only, which the checks after the run confirm.
  pc::swap_carry_identifier("TREBIOS.EXE");
  swap_run_program("GLOK.EXE", 0, "", "");
  const std::string log = read_file("run.log");
  EXPECT_EQ(log.substr(log.rfind('|')), "|SOLVARK.EXE;TREBIOS.EXE\n");
  // The program itself is not active for itself.
  EXPECT_EQ(swap_program_active("TREBIOS.EXE"), 0);
  EXPECT_EQ(swap_program_active("SOLVARK.EXE"), 1);
}

TEST_F(SwapTest, ProgramActiveMatchesWholeIdentifiersUpToThirtyCharacters) {
  const std::string id30(30, 'I'), id31(31, 'I');
  setenv(pc::kSwapActiveEnv, ("GLOK.EXE;" + id30 + ";" + id31).c_str(), 1);
  const struct {
    std::string id;
    // GLOK is only the start of a listed name, and the lower-case form differs in case, so neither
    // matches. The name of 31 characters is in the list and is still not found.
    int active;
  } cases[] = {{"GLOK.EXE", 1}, {"glok.exe", 0}, {"GLOK", 0}, {id30, 1}, {id31, 0}, {"", 0}};
  for (auto& c : cases) EXPECT_EQ(swap_program_active(c.id.c_str()), c.active) << c.id;
}

TEST_F(SwapTest, ChildThatCrashesIsAChildThatEnded) {
  write_file("BOOM.EXE", "#!/bin/sh\nkill -SEGV $$\n", true);
  // Status 0 says that the program was started and has ended; the way it ended does not show in
  // it.
  EXPECT_EQ(swap_run_program("BOOM.EXE", 0, "", ""), 0);
}

TEST_F(SwapTest, AnyMemorySizeIsTaken) {
  logger("GLOK.EXE");
  for (unsigned kb : {0u, 1u, 640u, 1023u, 1024u, 65535u}) EXPECT_EQ(swap_run_program("GLOK.EXE", kb, "", ""), 0) << kb;
  const std::string log = read_file("run.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 6);
}

// A signal handler receives nothing but the signal number, so the count has to be a global.
int g_sigint_seen = 0;
void count_sigint(int) { ++g_sigint_seen; }

// Ctrl+C and Ctrl+\ in the child's terminal reach the parent too: it must
// live through them, and have its own handlers back afterwards.
TEST_F(SwapTest, ParentIgnoresInterruptAndQuitWhileTheChildRuns) {
  write_file("KILLER.EXE", "#!/bin/sh\nkill -INT $PPID\nkill -QUIT $PPID\n", true);
  struct sigaction ours {}, old_int {}, after {};
  ours.sa_handler = count_sigint;
  sigemptyset(&ours.sa_mask);
  sigaction(SIGINT, &ours, &old_int);
  g_sigint_seen = 0;
  EXPECT_EQ(swap_run_program("KILLER.EXE", 0, "", ""), 0);
  // This one call puts the old handler back and reads into after the one that was in place when
  // the swap call returned.
  sigaction(SIGINT, &old_int, &after);
  // Zero also rules out signals that were merely held back: those would have reached the handler
  // as soon as they were let through.
  EXPECT_EQ(g_sigint_seen, 0);
  EXPECT_EQ(after.sa_handler, count_sigint);
  struct sigaction quit {};
  sigaction(SIGQUIT, nullptr, &quit);
  EXPECT_EQ(quit.sa_handler, SIG_DFL);
}

}  // namespace

namespace {

// A child program of our own that runs on the same machine.
class SharedMachineTest : public TempDirTest {
 protected:
  void SetUp() override {
    TempDirTest::SetUp();
    mkdir(path("DDRIVE").c_str(), 0755);
    setenv("KALVIR_DRIVES", ("C=" + dir + ";D=" + path("DDRIVE")).c_str(), 1);
    pc::HeadlessOptions options;
    // Without sharing, the child would have a machine of its own, and nothing it writes to memory,
    // screen or keyboard buffer could be seen here.
    options.share_with_children = true;
    machine = &pc::boot_headless(options);
    std::filesystem::copy_file(MACHINE_CHILD, path("CHILD.EXE"));
    swap_restore_directory(1);
    swap_restore_video(1);
  }
};

TEST_F(SharedMachineTest, ChildRunsOnTheParentsMachine) {
  ASSERT_GE(pc::machine_fd(), 0);
  pc::pokew(pc::kBiosDataSeg, 0x17, 0x0060);
  // The numbers are hexadecimal: 91h replaces the 60h set above, 41h at B800:0 is the letter A in
  // the top left cell, and 1E61h is the key left waiting for the parent.
  EXPECT_EQ(swap_run_program("CHILD.EXE check poke 40 17 91 poke B800 0 41 key 1E61", 0, "", ""), 0);
  EXPECT_EQ(pc::peek(pc::kBiosDataSeg, 0x17), 0x91);
  EXPECT_EQ(pc::cell_char(1, 1), 'A');
  uint16_t word = 0;
  EXPECT_EQ(bios_key_ready(&word), 1);
  EXPECT_EQ(word, 0x1E61);
}

TEST_F(SharedMachineTest, VideoModeCursorAndShapeArePutBack) {
  bios_set_cursor_pos(0, 7, 9);
  bios_set_cursor_type(0x20, 0x00);
  // Setting a video mode clears the screen, so a Q that survives shows that only cursor and shape
  // were put back.
  pc::poke(pc::kColourVideoSeg, 0, 'Q');
  swap_run_program("CHILD.EXE cursor 3 4 shape 6 7", 0, "", "");
  int row, col;
  bios_get_cursor_pos(0, &row, &col);
  // Row and column are checked as one number: row 7, column 9 gives 709.
  EXPECT_EQ(row * 100 + col, 709);
  EXPECT_EQ(bios_cursor_type(), 0x2000);
  EXPECT_EQ(pc::cell_char(1, 1), 'Q');  // the mode was not set again

  swap_run_program("CHILD.EXE mode 7", 0, "", "");
  EXPECT_EQ(bios_video_mode(), 3);
  EXPECT_EQ(pc::video_segment(), pc::kColourVideoSeg);

  bios_set_active_page(0);
  swap_run_program("CHILD.EXE page 2 cursor 5 5", 0, "", "");
  EXPECT_EQ(bios_active_page(), 0);

  // With the option off the child's mode 7 and its cursor at row 3, column 4 stay, which gives
  // 304.
  swap_restore_video(0);
  swap_run_program("CHILD.EXE mode 7 cursor 3 4", 0, "", "");
  EXPECT_EQ(bios_video_mode(), 7);
  bios_get_cursor_pos(0, &row, &col);
  EXPECT_EQ(row * 100 + col, 304);
}

TEST_F(SharedMachineTest, DriveAndDirectoryArePutBack) {
  mkdir(path("SUB").c_str(), 0755);
  ASSERT_EQ(dos_chdir("SUB"), 0);
  // Drives count from A as 0, so the child moves to D and the parent must be back on C, which is
  // 2.
  swap_run_program("..\\CHILD.EXE drive 3", 0, "", "");
  EXPECT_EQ(dos_get_drive(), 2);
  char cwd[68];
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "SUB");

  // A child that moves on the same drive.
  swap_run_program("..\\CHILD.EXE chdir \\", 0, "", "");
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "SUB");

  swap_restore_directory(0);
  swap_run_program("..\\CHILD.EXE drive 3", 0, "", "");
  EXPECT_EQ(dos_get_drive(), 3);
  // Each drive keeps its own directory, so back on C the current one is still SUB and the path
  // through .. finds the child again.
  dos_set_drive(2);
  swap_run_program("..\\CHILD.EXE chdir \\", 0, "", "");
  ASSERT_EQ(dos_getcwd(0, cwd), 0);
  EXPECT_STREQ(cwd, "");
}

// A vector that a child sets points into the child's memory: once it has
// ended the vectors are as before.
TEST_F(SharedMachineTest, VectorsTheChildSetArePutBack) {
  const uint32_t tick = pc::get_vector(0x1C);
  pc::set_vector(0x60, 0x12345678);
  // The child changes a vector in use, clears one that was set and sets one that was zero; all
  // three must return to their earlier values.
  EXPECT_EQ(swap_run_program("CHILD.EXE check vector 1C C0000010 vector 60 0 vector 61 ABCD0001", 0, "", ""), 0);
  EXPECT_EQ(pc::get_vector(0x1C), tick);
  EXPECT_EQ(pc::get_vector(0x60), 0x12345678u);
  EXPECT_EQ(pc::get_vector(0x61), 0u);
}

// A restart ends the machine, not only the program that asked for it.
TEST_F(SharedMachineTest, RestartInTheChildEndsTheParentToo) {
  try {
    swap_run_program("CHILD.EXE check restart", 0, "", "");
    // This is reached only if the swap call returns; a restart has to leave it as an exception.
    ADD_FAILURE() << "the parent went on";
  } catch (const pc::ProgramExit& e) {
    EXPECT_EQ(e.code, pc::kRestartExitCode);
  }
}

TEST_F(SharedMachineTest, ChildThatEndsWithTheRestartCodeIsNoRestart) {
  // The exit code alone must not count as a restart: this child ends by itself with it, and the
  // parent goes on.
  EXPECT_EQ(swap_run_program("CHILD.EXE check exit 240", 0, "", ""), 0);
}

TEST_F(SharedMachineTest, ChildGetsTheDefaultInterruptAndQuitHandling) {
  // An ignored signal stays ignored across exec. As the parent ignores both while it waits, they
  // have to be set back to default for the child.
  EXPECT_EQ(swap_run_program(("CHILD.EXE check signals " + path("signals")).c_str(), 0, "", ""), 0);
  EXPECT_EQ(read_file("signals"), "INT=dfl QUIT=dfl");
}

}  // namespace
