/*
 * Runs a helper program for a test and ends it afterwards. Start resolves the name on PATH and
 * forks. The child points stdin, stdout and stderr at /dev/null (or stderr at errorFile), edits
 * its environment and execs the program. Running and WaitEnd reap it with waitpid and keep its
 * status. Stop sends SIGTERM to the program or its whole group and reaps it, then polls /proc
 * until no group member runs, sending SIGKILL after five seconds. Running, Signal and Stop do
 * nothing once pid_ is -1.
 */
#include "tests/support/ChildProgram.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A member of the process group still runs: a zombie left to a parent that
// never reaps it does not count.
bool ChildProgramGroupRuns(pid_t group) {
  DIR* proc = opendir("/proc");
  if (!proc) return false;
  bool runs = false;
  // A process that ends between readdir and fopen has no stat file left and is skipped.
  while (dirent* e = readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", e->d_name);
    FILE* f = std::fopen(path, "r");
    if (!f) continue;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // pid (name) state ppid pgrp ...; the name may hold spaces and brackets.
    const char* end = read ? std::strrchr(line, ')') : nullptr;
    char state = 0;
    int parent = 0, pgrp = 0;
    if (end && std::sscanf(end + 1, " %c %d %d", &state, &parent, &pgrp) == 3 && pgrp == group && state != 'Z' &&
        state != 'X') {
      runs = true;
      break;
    }
  }
  closedir(proc);
  return runs;
}

// Waits, polling, until no member of the group runs; false after `ms`.
bool ChildProgramGroupEnds(pid_t group, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (ChildProgramGroupRuns(group)) {
    if (std::chrono::steady_clock::now() > end) return false;
    poll(nullptr, 0, 5);
  }
  return true;
}

}  // namespace

std::string FindProgramOnPath(const char* program) {
  // A path names the program itself.
  if (std::string(program).find('/') != std::string::npos) return access(program, X_OK) == 0 ? program : "";
  const char* path = std::getenv("PATH");
  std::string all = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  // `<=` also tries an empty last field, e.g. PATH "a:" gives "a/prog" and then "/prog"; start
  // passes all.size() only after that field.
  while (start <= all.size()) {
    std::size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string candidate = all.substr(start, end - start) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

bool TChildProgram::Start(const std::string& program, const std::vector<std::string>& args,
                          const std::string& display, std::string* why, bool ownGroup) {
  Stop();
  std::string exe = FindProgramOnPath(program.c_str());
  if (exe.empty()) {
    *why = program + " is not installed";
    return false;
  }
  std::vector<char*> argv;
  // argv[0] is the name as given, not the resolved path; the pointers stay valid in the child
  // because it runs on a copy of the parent's memory.
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t child = fork();
  if (child == 0) {
    // The child sets its group too, so whichever of the two runs first, the group exists before
    // exec.
    if (ownGroup) setpgid(0, 0);
    int devnull = open("/dev/null", O_RDWR);
    if (devnull >= 0) {
      dup2(devnull, 0);
      dup2(devnull, 1);
      dup2(devnull, 2);
    }
    if (!errorFile.empty()) {
      const int err = open(errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // 126 marks an error file that cannot be opened, apart from the 127 of a failed exec.
      if (err < 0) _exit(126);
      dup2(err, 2);
      close(err);
    }
    setenv("DISPLAY", display.c_str(), 1);
    for (const std::string& name : unset) unsetenv(name.c_str());
    for (const auto& [name, value] : set) setenv(name.c_str(), value.c_str(), 1);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  if (child < 0) {
    *why = "cannot fork for " + program;
    return false;
  }
  // Also here, so the group exists before Stop could name it.
  if (ownGroup) setpgid(child, child);
  pid_ = child;
  status_ = 0;
  group_ = ownGroup;
  return true;
}

bool TChildProgram::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  // When waitpid fails (r is -1), the old status is kept and the child is still taken as gone.
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r == pid_) status_ = status;
  pid_ = -1;
  return false;
}

bool TChildProgram::WaitEnd(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (Running()) {
    if (std::chrono::steady_clock::now() > end) return false;
    poll(nullptr, 0, 10);
  }
  return true;
}

void TChildProgram::Signal(int sig) {
  if (pid_ > 0) kill(pid_, sig);
}

void TChildProgram::Stop() {
  if (pid_ <= 0) return;
  kill(group_ ? -pid_ : pid_, SIGTERM);
  int status = 0;
  // This waits without limit for the leader only; -pid_ still names its group for the polling
  // after it.
  if (waitpid(pid_, &status, 0) == pid_) status_ = status;
  // The helpers it started end too before anything of theirs is removed.
  if (group_ && !ChildProgramGroupEnds(pid_, 5000)) {
    kill(-pid_, SIGKILL);
    ChildProgramGroupEnds(pid_, 5000);
  }
  pid_ = -1;
}
