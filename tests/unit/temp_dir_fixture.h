// A headless machine whose drive C: is a fresh temporary folder.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "headless_fixture.h"

class TempDirTest : public HeadlessTest {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this has to be a writable array.
    char templ[] = "/tmp/kalvir-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir = templ;
    char* cwd = getcwd(nullptr, 0);
    old_cwd = cwd;
    free(cwd);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    // Set before the base SetUp boots the machine, so the drive setting is already in the
    // environment at boot.
    setenv("KALVIR_DRIVES", ("C=" + dir).c_str(), 1);
    HeadlessTest::SetUp();
  }
  void TearDown() override {
    // Undoes SetUp backwards: the machine goes first, and the process leaves the folder before it
    // is deleted.
    HeadlessTest::TearDown();
    unsetenv("KALVIR_DRIVES");
    if (chdir(old_cwd.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd;
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << cmd;
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }
  void write_file(const std::string& name, const std::string& bytes, bool executable = false) {
    // The temporary stream closes at the end of this statement, so the bytes are written out
    // before chmod.
    std::ofstream(path(name), std::ios::binary) << bytes;
    if (executable) chmod(path(name).c_str(), 0755);
  }
  std::string read_file(const std::string& name) const {
    // A missing file reads as "", the same as an empty one.
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir;
  std::string old_cwd;
};
