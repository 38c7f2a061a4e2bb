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
#include <iterator>
#include <string>
#include <vector>

#include "platform/pc/bios.h"
#include "platform/pc/dos.h"
#include "platform/pc/handover.h"
#include "platform/pc/machine.h"
#include "platform/pc/restart.h"
#include "platform/pc/text_screen.h"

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
  // The current directory first through DOS's own view of it, which lists
  // a folder of many files once, not once per start.
  for (const std::string& n : names) {
    std::string host;
    if (pc::dos_host_path(n.c_str(), &host) && is_program_file(host)) return host;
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

// The facility's own words on a row of their own, the screen's last, as a
// command interpreter prints them once its output reaches the foot of the
// screen: a notice the caller shows stands whole beside them. The screen as
// the caller left it is shown first; the words stay long enough to be read.
constexpr int kMessageRow = pc::kTextRows - 1;  // counted from 0
constexpr int64_t kMessageMs = 1500;

void facility_message(const char* text) {
  pc::front_end().present();
  char line[pc::kTextColumns + 1];
  std::snprintf(line, sizeof line, "%-*.*s", pc::kTextColumns, pc::kTextColumns, text);
  bios_write_string(0, kMessageRow, 0, 0x07, line, pc::kTextColumns);
  pc::wait_ms(kMessageMs);
}

struct Saved {
  int mode, page, row, col;
  uint16_t shape;
  int drive;
  char dir[1 + pc::kDosDirSize];
  // The machine's record of the current drive's directory, which a child
  // of ours changes in place of our own working folder.
  pc::DirectoryMark shared_dir;
};

void save_state(Saved* s) {
  s->mode = bios_video_mode();
  s->page = bios_active_page();
  bios_get_cursor_pos(s->page, &s->row, &s->col);
  s->shape = bios_cursor_type();
  s->drive = dos_get_drive();
  s->dir[0] = '\\';
  if (dos_getcwd(0, s->dir + 1) != 0) s->dir[1] = 0;
  s->shared_dir = pc::mark_directory();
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
  } else if (const std::string dir = pc::directory_left_by_child(s.shared_dir); !dir.empty()) {
    // Not restored: stay where the child went on this drive.
    dos_chdir(dir.c_str());
  }
}

bool has_name(const char* entry, const char* name) {
  const size_t n = std::strlen(name);
  return std::strncmp(entry, name, n) == 0 && entry[n] == '=';
}

// Ours without the swap facility's list, then the machine (handover.h) and
// the identifiers of every program swapped out above the child.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (!has_name(*e, pc::kSwapActiveEnv)) env.push_back(*e);
  pc::hand_machine_to_child(&env);
  std::string active = active_list();
  if (!g_identifier.empty()) active = active.empty() ? g_identifier : active + ";" + g_identifier;
  if (!active.empty()) env.push_back(std::string(pc::kSwapActiveEnv) + "=" + active);
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  for (std::string& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// The child runs as a job, the way a shell runs one: a process group of its
// own, which is the terminal's foreground group while it runs when this
// program's group is. Keys typed for it (Ctrl+C, Ctrl+\, Ctrl+Z) reach its
// group alone, and a request to end reaches all of it.
struct Job {
  pid_t pid = -1;
  int tty = -1;          // the controlling terminal, -1 none
  bool gave_tty = false; // its group is the terminal's foreground group
};

// While a child runs, a request from outside to end (SIGTERM, SIGHUP) or to
// stop (SIGTSTP) is passed on to its whole group; the parent ends the same
// way once the child has gone, and stops once the child has stopped.
volatile sig_atomic_t g_job_group = 0;
volatile sig_atomic_t g_end_signal = 0;

void pass_on_to_job(int sig) {
  const int e = errno;
  if (sig != SIGTSTP) g_end_signal = sig;
  if (g_job_group > 0) kill(-static_cast<pid_t>(g_job_group), sig);
  errno = e;
}

constexpr int kPassedOn[] = {SIGTERM, SIGHUP, SIGTSTP};
constexpr size_t kStopPassedOn = 2;
static_assert(kPassedOn[kStopPassedOn] == SIGTSTP);

struct ParentSignals {
  struct sigaction old_int {}, old_quit {};
  struct sigaction old_passed[std::size(kPassedOn)] {};
};

// Keys typed for the child are the child's: the parent ignores the
// terminal's interrupt and quit while it waits, as a shell does. A signal
// that the program ignores stays ignored.
void hold_signals(ParentSignals* s) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &s->old_int);
  sigaction(SIGQUIT, &ignore, &s->old_quit);
  struct sigaction pass {};
  pass.sa_handler = pass_on_to_job;
  sigemptyset(&pass.sa_mask);
  g_end_signal = 0;
  g_job_group = 0;
  for (size_t i = 0; i < std::size(kPassedOn); ++i) {
    sigaction(kPassedOn[i], nullptr, &s->old_passed[i]);
    if (s->old_passed[i].sa_handler != SIG_IGN) sigaction(kPassedOn[i], &pass, nullptr);
  }
}

void restore_signals(const ParentSignals& s) {
  sigaction(SIGINT, &s.old_int, nullptr);
  sigaction(SIGQUIT, &s.old_quit, nullptr);
  for (size_t i = 0; i < std::size(kPassedOn); ++i) sigaction(kPassedOn[i], &s.old_passed[i], nullptr);
}

// The terminal's foreground group set from any group: a process outside the
// foreground would be stopped by SIGTTOU for asking.
void set_foreground(int tty, pid_t group) {
  sigset_t ttou, old;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigprocmask(SIG_BLOCK, &ttou, &old);
  tcsetpgrp(tty, group);
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

// The controlling terminal, when this program's group is in its foreground.
int foreground_terminal() {
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty < 0) return -1;
  if (tcgetpgrp(tty) != getpgrp()) {
    close(tty);
    return -1;
  }
  return tty;
}

void give_terminal(Job* job) {
  if (job->tty < 0) return;
  if (tcgetpgrp(job->tty) != getpgrp()) return;  // continued in the background
  set_foreground(job->tty, job->pid);
  job->gave_tty = true;
}

void take_terminal(Job* job) {
  if (!job->gave_tty) return;
  set_foreground(job->tty, getpgrp());
  job->gave_tty = false;
}

// Forks the child into a group of its own and execs it; a failed exec is
// reported as its errno through report_w. pid -1 when the fork failed.
void start_job(Job* job, const std::string& program, std::vector<char*>& argv, std::vector<char*>& envp,
               const ParentSignals& signals, int report_w) {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    if (job->tty >= 0 && tcgetpgrp(job->tty) == getpgid(parent)) set_foreground(job->tty, getpid());
    // The machine ends as one: a child whose parent is killed outright gets
    // a hang-up rather than fighting a shell for the terminal.
    prctl(PR_SET_PDEATHSIG, SIGHUP);
    if (getppid() != parent) _exit(127);
    restore_signals(signals);
    execve(program.c_str(), argv.data(), envp.data());
    const int err = errno;
    if (report_w >= 0) {
      ssize_t n;
      do n = write(report_w, &err, sizeof err);
      while (n < 0 && errno == EINTR);
    }
    _exit(127);
  }
  job->pid = pid;
  if (pid < 0) return;
  setpgid(pid, pid);  // as the child does: whichever runs first
  g_job_group = pid;
  give_terminal(job);
  if (g_end_signal) kill(-pid, g_end_signal);  // it came during the fork
}

// The job has stopped: this program stops too, so that whoever started it
// sees a stopped job and gets the terminal; the front end's own stop
// handling gives the screen back meanwhile. When it goes on, so does the
// job, on the terminal again.
void stop_with_job(Job* job, const ParentSignals& signals) {
  take_terminal(job);
  const struct sigaction& stop = signals.old_passed[kStopPassedOn];
  if (stop.sa_handler != SIG_IGN) {
    struct sigaction ours {};
    sigaction(SIGTSTP, &stop, &ours);
    raise(SIGTSTP);
    sigaction(SIGTSTP, &ours, nullptr);
  }
  give_terminal(job);
  kill(-job->pid, SIGCONT);
}

// Waits until the child has ended, stopping with it meanwhile.
void wait_job(Job* job, const ParentSignals& signals) {
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(job->pid, &status, WUNTRACED);
    if (r < 0 && errno == EINTR) continue;
    if (r == job->pid && WIFSTOPPED(status)) {
      stop_with_job(job, signals);
      continue;
    }
    return;
  }
}

// Whether the child's exec failed: it reports its errno through the pipe,
// which a successful exec closes.
bool exec_failed(int report_r) {
  int err = 0;
  ssize_t n;
  do n = read(report_r, &err, sizeof err);
  while (n < 0 && errno == EINTR);
  return n > 0;
}

int run_child(const std::string& program, const std::vector<std::string>& words) {
  std::vector<std::string> env = child_environment();
  std::vector<std::string> args = words;
  std::vector<char*> argv = pointers(args), envp = pointers(env);

  pc::front_end().present();
  pc::front_end().release_for_child();
  pc::hold_interrupts(true);
  ParentSignals signals;
  hold_signals(&signals);

  int report[2] = {-1, -1};
  const bool have_report = pipe2(report, O_CLOEXEC) == 0;
  Job job;
  job.tty = foreground_terminal();
  start_job(&job, program, argv, envp, signals, report[1]);
  if (have_report) close(report[1]);
  int status = 8;
  if (job.pid > 0) {
    const bool failed = have_report && exec_failed(report[0]);
    wait_job(&job, signals);
    status = failed ? 8 : 0;
  }
  if (have_report) close(report[0]);
  g_job_group = 0;
  take_terminal(&job);
  if (job.tty >= 0) close(job.tty);

  restore_signals(signals);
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
  if (pc::restart_marked()) pc::end_program_now(pc::kRestartExitCode);
  for (int i = 0; i < 256; ++i)
    if (pc::get_vector(static_cast<uint8_t>(i)) != vectors[i]) pc::set_vector(static_cast<uint8_t>(i), vectors[i]);
  restore_state(saved);
  return status;
}

namespace pc {
void swap_carry_identifier(const char* identifier) { g_identifier = identifier ? identifier : ""; }
}  // namespace pc
