/*
 * Tests the emulated CreateMutexA, CloseHandle and per-thread last error, whose named mutexes are
 * lock files in a runtime folder. To stand for another process holding a mutex, Holder spawns a
 * second copy of this binary with LUMIQA_MUTEX_HOLDER set. In that copy the static HolderRole
 * takes the mutex during static initialisation, before any test runs. It reports its error code
 * through a pipe and keeps the lock until its stdin pipe closes. The fixture points
 * LUMIQA_RUNTIME_DIR at a fresh temporary folder for each test and deletes that folder afterwards.
 */
#include "platform/sys/NamedMutex.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Shell.h"

// Read by Holder so the child gets a copy of this process's whole environment plus the holder
// variable.
extern char** environ;

namespace {

// When started as a holder, the binary takes the mutex named in
// LUMIQA_MUTEX_HOLDER, reports the error code on stdout and keeps the lock
// until its stdin closes, before any test runs.
struct HolderRole {
  // Runs as a static object's constructor, so a holder copy never reaches main. Without the
  // variable it returns at once and the binary runs its tests normally.
  HolderRole() {
    const char* name = std::getenv("LUMIQA_MUTEX_HOLDER");
    if (!name) return;
    HANDLE h = CreateMutexA(nullptr, 0, name);
    // On a null handle it writes 0xFFFFFFFF, which Reported parses to a value no test expects, so
    // that case fails the test's comparison.
    const std::string line = std::to_string(h ? GetLastError() : 0xFFFFFFFFu) + "\n";
    if (::write(STDOUT_FILENO, line.data(), line.size()) < 0) _exit(2);
    char c;
    // Blocks until read returns 0 (end of file), which happens when the parent closes its write
    // end or dies. The handle is never closed: the lock ends only with this process.
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    // _exit ends the process right away, without running gtest or static destructors.
    _exit(0);
  }
} holderRole;

class Holder {
 public:
  // Both pipes are O_CLOEXEC so the parent's ends are not inherited across exec. The dup2 copies
  // on stdin and stdout stay open in the child, so closing toChild_ gives the child end of file.
  // If pipe2 fails, pid_ stays -1 and Reported returns -1.
  explicit Holder(const std::string& name) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("LUMIQA_MUTEX_HOLDER=" + name);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // /proc/self/exe starts this same test binary again, where HolderRole takes over.
    std::string self = "/proc/self/exe";
    char* argv[] = {self.data(), nullptr};
    // A failed spawn leaves pid_ at -1, so Reported returns -1 and Reap does nothing.
    if (::posix_spawn(&pid_, self.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  // Release closes the child's stdin and waits for it to exit before the read end is closed.
  ~Holder() {
    Release();
    ::close(fromChild_);
  }

  // The error code the holder got, or -1 when it did not answer in time.
  long Reported() {
    pollfd p{fromChild_, POLLIN, 0};
    // Waits up to 20 seconds for the child's single line.
    if (pid_ <= 0 || ::poll(&p, 1, 20000) != 1) return -1;
    char buf[32] = {};
    // The line fits in 31 bytes, and the zeroed buffer keeps it null-terminated for strtol.
    if (::read(fromChild_, buf, sizeof buf - 1) <= 0) return -1;
    return std::strtol(buf, nullptr, 10);
  }
  // Reaps the child before returning, so the child has ended and released its lock by the time the
  // caller's next CreateMutexA runs.
  void Release() {
    if (toChild_ >= 0) ::close(toChild_);
    toChild_ = -1;
    Reap();
  }
  // SIGKILL ends the child with no exit path of its own, to show the lock still goes with the
  // process.
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Reap();
  }

 private:
  // Retries waitpid on EINTR. Resetting pid_ makes later calls, such as the destructor's after
  // Release, return at once.
  void Reap() {
    if (pid_ <= 0) return;
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  pid_t pid_ = -1;
  int toChild_ = -1;
  int fromChild_ = -1;
};

class NamedMutex : public ::testing::Test {
 protected:
  // mkdtemp creates the folder with mode 0700, so it passes the privacy checks CreateMutexA makes.
  void SetUp() override {
    char templ[] = "/tmp/lumiqa-mutex-test-XXXXXX";
    ASSERT_NE(::mkdtemp(templ), nullptr);
    dir_ = templ;
    ::setenv("LUMIQA_RUNTIME_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("LUMIQA_RUNTIME_DIR");
    DeleteFolderTree(dir_);
  }
  std::string dir_;
};

}  // namespace

TEST_F(NamedMutex, HolderInAnotherProcessMakesItAlreadyExistUntilItEnds) {
  const std::string name = "Orvane";
  // The same sequence runs twice: the first holder is released on one pass and killed on the
  // other.
  for (bool kill : {false, true}) {
    Holder holder(name);
    ASSERT_EQ(holder.Reported(), 0);  // the first holder gets it cleanly

    // Clearing the error first shows that ERROR_ALREADY_EXISTS was set by this call.
    SetLastError(ERROR_SUCCESS);
    HANDLE second = CreateMutexA(nullptr, 0, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    EXPECT_TRUE(CloseHandle(second));

    // However the holder ends, even killed, its lock goes with it.
    if (kill)
      holder.Kill();
    else
      holder.Release();
    // Seeding a different error shows that success actively sets ERROR_SUCCESS.
    SetLastError(ERROR_INVALID_DATA);
    HANDLE mine = CreateMutexA(nullptr, 0, name.c_str());
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << "kill=" << kill;

    // And now this process is the one that refuses another.
    Holder late(name);
    // The roles are reversed: while this process holds `mine`, a new holder process sees the mutex
    // as existing.
    EXPECT_EQ(late.Reported(), static_cast<long>(ERROR_ALREADY_EXISTS));
    EXPECT_TRUE(CloseHandle(mine));
  }
}

TEST_F(NamedMutex, SecondCreateInTheSameProcessUntilTheFirstCloses) {
  HANDLE first = CreateMutexA(nullptr, 1, "Local\\Lumiqa test");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  HANDLE second = CreateMutexA(nullptr, 0, "Lumiqa test");  // same name without the prefix
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A different name does not collide.
  HANDLE other = CreateMutexA(nullptr, 0, "Lumiqa test 2");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  // Closing the handle that never got the lock leaves the lock in place.
  EXPECT_TRUE(CloseHandle(second));
  // Still existing, because `first` is open.
  HANDLE third = CreateMutexA(nullptr, 0, "Lumiqa test");
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  EXPECT_TRUE(CloseHandle(third));
  EXPECT_TRUE(CloseHandle(first));
  // Once every handle for the name is closed, a new create gets the mutex fresh.
  HANDLE fourth = CreateMutexA(nullptr, 0, "Lumiqa test");
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(fourth));
  EXPECT_TRUE(CloseHandle(other));
}

TEST_F(NamedMutex, UnnamedMutexesNeverCollide) {
  // Neither a null name nor an empty one is shared; the error is checked after the second create.
  HANDLE a = CreateMutexA(nullptr, 0, nullptr);
  HANDLE b = CreateMutexA(nullptr, 0, "");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
}

TEST_F(NamedMutex, LockFileNamesStayInsideTheRuntimeFolder) {
  struct Case {
    std::string name, file;
  };
  const Case cases[] = {
      {"Orvane", "Orvane.lock"},
      {"Global\\Orvane", "Orvane.lock"},
      {"local\\Orvane", "Orvane.lock"},
      {"a/b\\c", "a_b_c.lock"},
      {"..", "_..lock"},
      {"../../etc/passwd", "_._.._etc_passwd.lock"},
      {".hidden", "_hidden.lock"},
      {"tab\there", "tab_here.lock"},
      {"照片向导", "照片向导.lock"},
      {"", ""},
      {std::string(251, 'x'), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(MutexLockFileName(c.name), c.file) << c.name;

  // The lock file for ../escape lands inside the runtime folder as _._escape.lock and never in its
  // parent.
  HANDLE h = CreateMutexA(nullptr, 0, "../escape");
  ASSERT_NE(h, nullptr);
  struct stat st;
  EXPECT_EQ(::stat((dir_ + "/_._escape.lock").c_str(), &st), 0);
  EXPECT_NE(::stat((dir_ + "/../escape.lock").c_str(), &st), 0);
  CloseHandle(h);

  // A 300-character name gives no handle and ERROR_FILENAME_EXCED_RANGE.
  EXPECT_EQ(CreateMutexA(nullptr, 0, std::string(300, 'y').c_str()), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(NamedMutex, MissingRuntimeFolderFailsWithNoHandle) {
  ::setenv("LUMIQA_RUNTIME_DIR", (dir_ + "/missing").c_str(), 1);
  // A missing folder is not created: the call fails with ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(CreateMutexA(nullptr, 0, "Orvane"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

// Sets or unsets one variable for the scope, then puts it back.
class TEnvScope {
 public:
  // name_ keeps the pointer, so the name must outlive the scope; the callers pass literals. The
  // comma expression saves the old value and marks that one existed.
  TEnvScope(const char* name, const char* value) : name_(name) {
    if (const char* v = std::getenv(name)) saved_ = v, had_ = true;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~TEnvScope() {
    if (had_)
      ::setenv(name_, saved_.c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(NamedMutex, RuntimeFolderDoesNotFollowTheEnvironment) {
  // While the variable is set, its folder is used. Once it is unset, the folder found with
  // XDG_RUNTIME_DIR unset must match every later mix of XDG_RUNTIME_DIR and HOME, and must not lie
  // under /tmp.
  EXPECT_EQ(MutexRuntimeFolder(), dir_);
  ::unsetenv("LUMIQA_RUNTIME_DIR");
  std::string plain;
  {
    TEnvScope xdg("XDG_RUNTIME_DIR", nullptr);
    plain = MutexRuntimeFolder();
  }
  ASSERT_FALSE(plain.empty());
  // rfind with position 0 tests whether plain starts with /tmp.
  EXPECT_NE(plain.rfind("/tmp", 0), 0u) << plain;
  for (const char* xdgValue : {"/run/user/4242", "/tmp", dir_.c_str()})
    for (const char* home : {"/nonexistent", dir_.c_str()}) {
      TEnvScope xdg("XDG_RUNTIME_DIR", xdgValue);
      TEnvScope h("HOME", home);
      EXPECT_EQ(MutexRuntimeFolder(), plain) << xdgValue << " " << home;
    }
}

// Two runs of one user, one started with $XDG_RUNTIME_DIR and one without,
// with the old shared fallback /tmp/lumiqa-<uid> made first by someone else:
// the second still sees the first.
TEST_F(NamedMutex, OneLockForEveryRunOfTheUser) {
  ::unsetenv("LUMIQA_RUNTIME_DIR");
  const std::string planted = "/tmp/lumiqa-" + std::to_string(::getuid());
  bool plantedHere = false;
  // Pre-creates the old fallback as a world-writable folder, owned by another user when running as
  // root. It is removed at the end only if this test made it.
  if (::mkdir(planted.c_str(), 0777) == 0) {
    plantedHere = true;
    ::chmod(planted.c_str(), 0777);
    if (::getuid() == 0) ASSERT_EQ(::chown(planted.c_str(), 65534, 65534), 0);
  }
  const std::string name = "lumiqa-guard-test-" + std::to_string(::getpid());
  for (bool holderHasXdg : {true, false}) {
    SCOPED_TRACE(holderHasXdg);
    long reported;
    {
      // Set before the Holder is built, so the child's copied environment has this value.
      TEnvScope xdg("XDG_RUNTIME_DIR", holderHasXdg ? dir_.c_str() : nullptr);
      Holder holder(name);
      reported = holder.Reported();
      ASSERT_EQ(reported, 0);
      // After the spawn, this process takes the opposite setting, yet it must still find the
      // holder's lock.
      TEnvScope other("XDG_RUNTIME_DIR", holderHasXdg ? nullptr : dir_.c_str());
      SetLastError(ERROR_SUCCESS);
      HANDLE second = CreateMutexA(nullptr, 0, name.c_str());
      ASSERT_NE(second, nullptr);
      EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
      CloseHandle(second);
    }
  }
  ::unlink((MutexRuntimeFolder() + "/" + MutexLockFileName(name)).c_str());
  if (plantedHere) ::rmdir(planted.c_str());
}

// A lock folder someone else could write to, or that is not a real folder,
// gives no handle at all rather than a lock that guards nothing.
TEST_F(NamedMutex, FolderOthersControlFailsClosed) {
  // A world-writable folder, and a symlink to the private folder, which is not a real folder.
  const std::string open = dir_ + "/open", link = dir_ + "/link", theirs = dir_ + "/theirs";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::symlink(dir_.c_str(), link.c_str()), 0);
  std::vector<std::string> refused = {open, link};
  // Readable or searchable by others is not private either; 0700 and
  // narrower are.
  for (mode_t mode : {0755, 0750, 0701, 0710}) {
    const std::string folder = dir_ + "/mode" + std::to_string(mode);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder.c_str(), mode), 0);
    refused.push_back(folder);
  }
  // The private one beside them takes the lock.
  const std::string own = dir_ + "/own";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ::setenv("LUMIQA_RUNTIME_DIR", own.c_str(), 1);
  // Control case: a 0700 folder of this user gets a handle.
  HANDLE h = CreateMutexA(nullptr, 0, "Orvane");
  EXPECT_NE(h, nullptr);
  CloseHandle(h);
  // Only root can give a folder another owner.
  if (::getuid() == 0) {
    ASSERT_EQ(::mkdir(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    refused.push_back(theirs);
  }
  for (const std::string& folder : refused) {
    ::setenv("LUMIQA_RUNTIME_DIR", folder.c_str(), 1);
    SetLastError(ERROR_SUCCESS);
    // Every refused folder gives a null handle and ERROR_ACCESS_DENIED.
    EXPECT_EQ(CreateMutexA(nullptr, 0, "Orvane"), nullptr) << folder;
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED) << folder;
  }
}

// The wizard's message when the guard fails says what to change, for the
// errors CreateMutexA leaves.
TEST_F(NamedMutex, FailureReasonNamesWhatToChange) {
  const std::string open = dir_ + "/shared", readable = dir_ + "/readable";
  ASSERT_EQ(::mkdir(open.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  ASSERT_EQ(::mkdir(readable.c_str(), 0700), 0);
  ASSERT_EQ(::chmod(readable.c_str(), 0755), 0);
  struct Case {
    std::string folder;
    const char* reason;
  } cases[] = {{dir_ + "/missing", "no such folder"},
               {open, "the folder must be yours and private (0700)"},
               {readable, "the folder must be yours and private (0700)"}};
  for (const Case& c : cases) {
    ::setenv("LUMIQA_RUNTIME_DIR", c.folder.c_str(), 1);
    ASSERT_EQ(CreateMutexA(nullptr, 0, "Orvane"), nullptr) << c.folder;
    // MutexFailureReason maps the error left by the failed create to the text shown to the user.
    EXPECT_EQ(MutexFailureReason(GetLastError()), c.reason) << c.folder;
  }
}

// The wizard's own lock folder, found wider than private (an older run's,
// or opened by hand), is made private again rather than refused: the user
// named no folder and could not tell what to change.
TEST_F(NamedMutex, OwnLockFolderIsMadePrivateAgain) {
  ::unsetenv("LUMIQA_RUNTIME_DIR");
  const std::string folder = MutexRuntimeFolder();
  ASSERT_FALSE(folder.empty());
  // Skipped when the session's /run/user folder is the one in use, since this test changes the
  // folder's mode.
  if (folder.rfind("/run/user/", 0) == 0) GTEST_SKIP() << "the session's runtime folder is used: " << folder;
  HANDLE first = CreateMutexA(nullptr, 0, "Orvane-mode-test");
  ASSERT_NE(first, nullptr);
  CloseHandle(first);
  struct stat st;
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  // The original mode is saved so it can be restored at the end.
  const mode_t saved = st.st_mode & 07777;
  // Widened to 0755. The next create must still succeed and narrow the folder back to 0700.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  HANDLE h = CreateMutexA(nullptr, 0, "Orvane-mode-test");
  EXPECT_NE(h, nullptr);
  CloseHandle(h);
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ::unlink((folder + "/" + MutexLockFileName("Orvane-mode-test")).c_str());
  ::chmod(folder.c_str(), saved);
}

TEST(Handles, CloseHandleRefusesHandlesThatAreNotLive) {
  HANDLE h = CreateMutexA(nullptr, 0, nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_NE(HandleObject(h), nullptr);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(HandleObject(h), nullptr);
  int notAHandle = 0;
  // An already closed handle, null, INVALID_HANDLE_VALUE and a pointer to an unregistered int are
  // all rejected with ERROR_INVALID_HANDLE.
  for (HANDLE bad : {h, static_cast<HANDLE>(nullptr), INVALID_HANDLE_VALUE, static_cast<HANDLE>(&notAHandle)}) {
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  }
}

TEST(Handles, RegisteredKindsAreClosedThroughCloseHandle) {
  struct Probe : THandleObject {
    explicit Probe(int* closed) : closed_(closed) {}
    ~Probe() override { ++*closed_; }
    int* closed_;
  };
  int closed = 0;
  // RegisterHandle owns the Probe. CloseHandle must destroy it exactly once, and a second close
  // must fail without destroying it again.
  HANDLE h = RegisterHandle(std::make_unique<Probe>(&closed));
  EXPECT_NE(dynamic_cast<Probe*>(HandleObject(h)), nullptr);
  EXPECT_EQ(closed, 0);
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(closed, 1);
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(ERROR_ALREADY_EXISTS);
  DWORD seenInOther = 1;
  std::thread other([&] {
    // A new thread starts with ERROR_SUCCESS, and its own SetLastError does not reach the main
    // thread.
    seenInOther = GetLastError();
    SetLastError(ERROR_ACCESS_DENIED);
  });
  other.join();
  EXPECT_EQ(seenInOther, ERROR_SUCCESS);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
}
