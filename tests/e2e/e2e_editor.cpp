// The editor's stand-in started from the launcher: it hands the terminal to
// the user's own editor on NAPOMENE.TXT, and the launcher takes it back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/launcher_screens.h"

namespace e2e {
namespace {

const char kFirm[] = "KALVIR d.o.o. Zagreb";
const int kScheme = 2;

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.write("PARAM.MEM", param_mem('0' + kScheme, kFirm));
    std::ifstream f(bin_path("modules/PIRNU.EXE"), std::ios::binary);
    std::stringstream image;
    image << f.rdbuf();
    ASSERT_FALSE(image.str().empty()) << bin_path("modules/PIRNU.EXE");
    dir_.write("PIRNU.EXE", image.str(), true);
    dir_.write("NAPOMENE.TXT", "first line\n");
    // The editor: notes its arguments and how the terminal stands, shows
    // itself, then adds the line typed to the file it was given.
    tools_.write_script("fake editor",
                        "for a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '" + tools_.file("log") +
                            "'\n"
                            "stty -a > '" + tools_.file("stty") +
                            "'\n"
                            "printf 'FAKE EDITOR\\r\\n'\n"
                            "IFS= read -r line\n"
                            "for last; do :; done\n"
                            "printf '%s\\n' \"$line\" >> \"$last\"\n");
    // An editor that must not be chosen.
    tools_.write_script("other editor", "echo other >> '" + tools_.file("log") + "'\n");
  }
  void start(const std::map<std::string, std::string>& env) {
    date_ = weekday_date_now();
    ASSERT_TRUE(start_launcher(&t_, dir_, 25, 80, env));
    ASSERT_EQ(wait_for_first_screen(&t_, &date_, [](const std::string& d) { return menu_screen(kScheme, kFirm, d); }),
              "")
        << t_.screen_text();
  }
  ScreenModel menu() const { return menu_screen(kScheme, kFirm, date_, 1); }
  bool shows(const std::string& text) {
    return t_.wait_for([&](const PtyScreen& t) { return t.screen_text().find(text) != std::string::npos; });
  }
  // The editor's command with options, quoted as for the shell.
  std::string editor_command() const { return "'" + tools_.file("fake editor") + "' --opt 'two words'"; }

  TempDir dir_, tools_;
  std::string date_;
  PtyScreen t_;
};

struct EditorCase {
  const char* name;
  bool visual, editor, visual_missing;
};
void PrintTo(const EditorCase& c, std::ostream* os) { *os << c.name; }

class EditorChoice : public Editor, public ::testing::WithParamInterface<EditorCase> {};

TEST_P(EditorChoice, TheEditorGetsTheTerminalAndGivesItBackToTheMenu) {
  const EditorCase& c = GetParam();
  std::map<std::string, std::string> env{{"VISUAL", ""}, {"EDITOR", ""}};
  if (c.visual) env["VISUAL"] = editor_command();
  if (c.visual_missing) env["VISUAL"] = "no-such-editor-anywhere -x";
  if (c.editor) env["EDITOR"] = c.visual ? "'" + tools_.file("other editor") + "'" : editor_command();
  start(env);

  t_.type("e");
  ASSERT_TRUE(shows("FAKE EDITOR")) << t_.screen_text();
  EXPECT_EQ(lines_of(tools_.read("log")), (std::vector<std::string>{"--opt", "two words", "NAPOMENE.TXT"}));
  // The editor finds the terminal as a shell leaves it: lines edited and
  // echoed, signals from the keyboard.
  const std::string stty = tools_.read("stty");
  std::istringstream words(stty);
  std::vector<std::string> flags;
  for (std::string w; words >> w;) flags.push_back(w);
  for (const char* flag : {"icanon", "echo", "isig", "icrnl", "opost"})
    EXPECT_NE(std::find(flags.begin(), flags.end(), flag), flags.end()) << flag << "\n" << stty;

  // What is typed is the editor's alone: an "e" would start it again.
  t_.type("ed by me\r");
  EXPECT_EQ(wait_for_screen(&t_, menu()), "") << t_.screen_text();
  EXPECT_EQ(dir_.read("NAPOMENE.TXT"), "first line\ned by me\n");
  t_.settle(200, 1000);
  EXPECT_EQ(lines_of(tools_.read("log")).size(), 3u);

  // The launcher has its keys again.
  t_.press(PtyScreen::Key::Escape);
  ScreenModel dialog = menu();
  add_exit_dialog(&dialog, kScheme);
  EXPECT_EQ(wait_for_screen(&t_, dialog), "") << t_.screen_text();
  t_.type("\r");
  EXPECT_TRUE(t_.wait_exit());
}

INSTANTIATE_TEST_SUITE_P(Launcher, EditorChoice,
                         ::testing::Values(EditorCase{"Visual", true, false, false},
                                           EditorCase{"Editor", false, true, false},
                                           EditorCase{"VisualBeforeEditor", true, true, false},
                                           EditorCase{"EditorWhenVisualNamesNoProgram", false, true, true}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(Editor, WithoutAnEditorTheStandInSaysSoAndTheMenuComesBack) {
  // A search path with nothing on it but sleep.
  tools_.make_dir("bin");
  const std::string sleep_path = access("/bin/sleep", X_OK) == 0 ? "/bin/sleep" : "/usr/bin/sleep";
  ASSERT_EQ(symlink(sleep_path.c_str(), tools_.file("bin/sleep").c_str()), 0);
  start({{"VISUAL", ""}, {"EDITOR", ""}, {"PATH", tools_.file("bin")}});
  t_.type("e");
  EXPECT_TRUE(shows("PIRNU.EXE: no editor found; set VISUAL or EDITOR to one.")) << t_.screen_text();
  EXPECT_EQ(wait_for_screen(&t_, menu(), 10000), "") << t_.screen_text();
  EXPECT_EQ(dir_.read("NAPOMENE.TXT"), "first line\n");
}

}  // namespace
}  // namespace e2e
