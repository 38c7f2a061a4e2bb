#include "platform/swap/swap.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/machine.h"
#include "platform/pc/machine_state.h"
#include "platform/pc/restart.h"

extern char** environ;

namespace {

struct Options {
  int ems = 0, xms = 0, upper = 0, restore_dir = 0, restore_video = 0;
};
Options g_options;
std::string g_identifier;

int set_option(int* option, int on) {
  const int previous = *option;
  *option = on ? 1 : 0;
  return previous;
}

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : s) {
    if (c == sep) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(cur);
  return parts;
}

std::vector<std::string> command_words(const char* command) {
  std::vector<std::string> words;
  std::string cur;
  for (const char* p = command; *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

bool is_program_file(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool same_name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// A file of that name in a host folder, matched without regard to case.
std::string find_in_folder(const std::string& folder, const std::string& name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return "";
  std::string found;
  while (dirent* e = readdir(d)) {
    if (same_name(e->d_name, name)) {
      std::string path = folder + "/" + e->d_name;
      if (is_program_file(path)) {
        found = path;
        break;
      }
    }
  }
  closedir(d);
  return found;
}

std::string find_program(const std::string& word) {
  std::vector<std::string> names;
  const size_t slash = word.find_last_of("\\/:");
  const std::string base = slash == std::string::npos ? word : word.substr(slash + 1);
  if (base.find('.') == std::string::npos) {
    for (const char* ext : {".COM", ".EXE", ".BAT"}) names.push_back(word + ext);
  } else {
    names.push_back(word);
  }
  // A name with a drive or a folder is looked for there alone.
  if (slash != std::string::npos) {
    for (const std::string& n : names) {
      std::string host;
      if (pc::dos_host_path(n.c_str(), &host) && is_program_file(host)) return host;
    }
    return "";
  }
  std::vector<std::string> folders;
  std::string here;
  if (pc::dos_host_path(".", &here)) folders.push_back(here);
  if (const char* path = std::getenv("PATH"))
    for (const std::string& f : split(path, ':'))
      if (!f.empty()) folders.push_back(f);
  for (const std::string& folder : folders)
    for (const std::string& n : names)
      if (std::string p = find_in_folder(folder, n); !p.empty()) return p;
  return "";
}

std::string active_list() {
  const char* env = std::getenv(pc::kSwapActiveEnv);
  return env ? env : "";
}

// The facility's own words on a line of their own, the cursor's, as a
// command interpreter prints them; shown long enough to be read.
void facility_message(const char* text) {
  int row, col;
  bios_get_cursor_pos(0, &row, &col);
  if (row > 24) row = 24;
  char line[81];
  std::snprintf(line, sizeof line, "%-80.80s", text);
  bios_write_string(0, row, 0, 0x07, line, 80);
  pc::wait_ms(1500);
}

struct Saved {
  int mode, page, row, col;
  uint16_t shape;
  int drive;
  char dir[68];
  // The machine's record of the current drive's directory, which a child
  // of ours changes in place of our own working folder.
  char shared_dir[68];
};

void save_state(Saved* s) {
  s->mode = bios_video_mode();
  s->page = bios_active_page();
  bios_get_cursor_pos(s->page, &s->row, &s->col);
  s->shape = bios_cursor_type();
  s->drive = dos_get_drive();
  s->dir[0] = '\\';
  if (dos_getcwd(0, s->dir + 1) != 0) s->dir[1] = 0;
  s->shared_dir[0] = 0;
  if (const pc::MachineState* m = pc::state())
    std::memcpy(s->shared_dir, m->drive_dir[m->current_drive], sizeof s->shared_dir);
}

void restore_state(const Saved& s) {
  if (g_options.restore_video) {
    if (bios_video_mode() != s.mode) bios_set_video_mode(s.mode);
    bios_set_active_page(s.page);
    bios_set_cursor_pos(s.page, s.row, s.col);
    bios_set_cursor_type(s.shape >> 8, s.shape & 0xFF);
  }
  if (g_options.restore_dir) {
    dos_set_drive(s.drive);
    dos_chdir(s.dir);
  } else if (const pc::MachineState* m = pc::state();
             m && m->current_drive == s.drive &&
             std::strncmp(m->drive_dir[s.drive], s.shared_dir, sizeof s.shared_dir) != 0) {
    // Not restored: stay where the child went on this drive.
    char dir[70] = "\\";
    std::snprintf(dir + 1, sizeof dir - 1, "%s", m->drive_dir[s.drive]);
    dos_chdir(dir);
  }
}

// While a child runs, a request from outside to end (SIGTERM, SIGHUP) is
// passed on to it; the parent ends the same way once the child has gone.
volatile sig_atomic_t g_child_pid = 0;
volatile sig_atomic_t g_end_signal = 0;

void pass_on_to_child(int sig) {
  g_end_signal = sig;
  if (g_child_pid > 0) kill(static_cast<pid_t>(g_child_pid), sig);
}

int run_child(const std::string& program, const std::vector<std::string>& words) {
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, pc::kMachineEnv, std::strlen(pc::kMachineEnv)) == 0 &&
        (*e)[std::strlen(pc::kMachineEnv)] == '=')
      continue;
    if (std::strncmp(*e, pc::kSwapActiveEnv, std::strlen(pc::kSwapActiveEnv)) == 0 &&
        (*e)[std::strlen(pc::kSwapActiveEnv)] == '=')
      continue;
    env_strings.push_back(*e);
  }
  if (pc::machine_fd() >= 0)
    env_strings.push_back(std::string(pc::kMachineEnv) + "=" + std::to_string(pc::machine_fd()));
  std::string active = active_list();
  if (!g_identifier.empty()) active = active.empty() ? g_identifier : active + ";" + g_identifier;
  if (!active.empty()) env_strings.push_back(std::string(pc::kSwapActiveEnv) + "=" + active);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(words[0].c_str()));
  for (size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);

  pc::front_end().present();
  pc::front_end().release_for_child();
  pc::hold_interrupts(true);

  // Keys typed for the child are the child's: the parent ignores the
  // terminal's signals while it waits, as a shell does. The child gets
  // them back before exec.
  struct sigaction ignore {}, old_int {}, old_quit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &old_int);
  sigaction(SIGQUIT, &ignore, &old_quit);
  struct sigaction pass {}, old_term {}, old_hup {};
  pass.sa_handler = pass_on_to_child;
  sigemptyset(&pass.sa_mask);
  g_end_signal = 0;
  g_child_pid = 0;
  // A signal that the program ignores stays ignored.
  sigaction(SIGTERM, nullptr, &old_term);
  sigaction(SIGHUP, nullptr, &old_hup);
  if (old_term.sa_handler != SIG_IGN) sigaction(SIGTERM, &pass, nullptr);
  if (old_hup.sa_handler != SIG_IGN) sigaction(SIGHUP, &pass, nullptr);

  // The child reports a failed exec through this pipe; a successful one
  // closes it.
  int report[2] = {-1, -1};
  const bool have_report = pipe2(report, O_CLOEXEC) == 0;

  int status = 8;
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // The machine ends as one: a child whose parent is killed outright gets
    // a hang-up rather than fighting a shell for the terminal.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) _exit(127);
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
    sigaction(SIGHUP, &old_hup, nullptr);
    execve(program.c_str(), argv.data(), envp.data());
    const int err = errno;
    if (have_report) {
      ssize_t n;
      do n = write(report[1], &err, sizeof err);
      while (n < 0 && errno == EINTR);
    }
    _exit(127);
  }
  if (have_report) close(report[1]);
  if (pid > 0) {
    g_child_pid = pid;
    if (g_end_signal) kill(pid, g_end_signal);  // it came during the fork
    bool started = true;
    if (have_report) {
      int err = 0;
      ssize_t n;
      do n = read(report[0], &err, sizeof err);
      while (n < 0 && errno == EINTR);
      started = n <= 0;
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    status = started ? 0 : 8;
  }
  if (have_report) close(report[0]);
  g_child_pid = 0;
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  sigaction(SIGTERM, &old_term, nullptr);
  sigaction(SIGHUP, &old_hup, nullptr);
  if (g_end_signal) raise(g_end_signal);
  pc::hold_interrupts(false);
  pc::front_end().reclaim_after_child();
  return status;
}

}  // namespace

int swap_program_active(const char* identifier) {
  if (!identifier) return 0;
  const std::string id = identifier;
  if (id.empty() || id.size() > SWAP_MAX_IDENTIFIER) return 0;
  for (const std::string& a : split(active_list(), ';'))
    if (a == id) return 1;
  return 0;
}

int swap_allow_ems(int on) { return set_option(&g_options.ems, on); }
int swap_allow_xms(int on) { return set_option(&g_options.xms, on); }
int swap_allow_upper_memory(int on) { return set_option(&g_options.upper, on); }
int swap_restore_directory(int on) { return set_option(&g_options.restore_dir, on); }
int swap_restore_video(int on) { return set_option(&g_options.restore_video, on); }

int swap_run_program(const char* command, unsigned memory_kb, const char* run_directory,
                     const char* swap_directory) {
  (void)memory_kb;  // the child gets what the host gives it
  if (!command || std::strlen(command) > SWAP_MAX_COMMAND) return -1;
  if (run_directory && std::strlen(run_directory) > SWAP_MAX_DIRECTORY) return -1;
  if (swap_directory && std::strlen(swap_directory) > SWAP_MAX_DIRECTORY) return -1;
  pc::service_interrupts();

  Saved saved;
  save_state(&saved);
  // A handler that the child leaves in a vector lived in the child's memory.
  uint32_t vectors[256];
  for (int i = 0; i < 256; ++i) vectors[i] = pc::get_vector(static_cast<uint8_t>(i));
  if (run_directory && *run_directory) {
    const char* dir = run_directory;
    if (std::strlen(dir) >= 2 && dir[1] == ':') {
      dos_set_drive(std::toupper(static_cast<unsigned char>(dir[0])) - 'A');
      dir += 2;
    }
    if (*dir) dos_chdir(dir);
  }

  const std::vector<std::string> words = command_words(command);
  int status;
  if (words.empty()) {
    status = 0;  // an empty command line runs nothing and fails nothing
  } else if (std::string program = find_program(words[0]); program.empty()) {
    facility_message("Bad command or file name");
    status = 2;
  } else {
    status = run_child(program, words);
    if (status != 0) facility_message("Cannot execute program");
  }
  // A restart in the child ends the whole machine, this program too.
  if (const pc::MachineState* m = pc::state(); m && m->restarting) pc::end_program_now(pc::kRestartExitCode);
  for (int i = 0; i < 256; ++i)
    if (pc::get_vector(static_cast<uint8_t>(i)) != vectors[i]) pc::set_vector(static_cast<uint8_t>(i), vectors[i]);
  restore_state(saved);
  return status;
}

namespace pc {
void swap_carry_identifier(const char* identifier) { g_identifier = identifier ? identifier : ""; }
}  // namespace pc
