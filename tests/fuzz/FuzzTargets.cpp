// The one fuzz program: picks the target its file name names.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzTarget.h"

namespace {

// Each target name has one entry; its run and init registrations can come from different static
// initializers in any order, so either pointer stays null until its own registration has run.
struct TFuzzEntry {
  std::string name;
  TFuzzRun run = nullptr;
  TFuzzInit init = nullptr;
};

// Filled by the targets' static registrations, before main.
std::vector<TFuzzEntry>& FuzzEntries() {
  // A function-local static is built on first use, so registrations made in other files' static
  // initializers find it constructed whatever order those files initialize in.
  static std::vector<TFuzzEntry> entries;
  return entries;
}

// Looks up by name or appends a new entry, so a repeated name overwrites the earlier pointer; the
// returned reference is valid only until the next push_back.
TFuzzEntry& FuzzEntry(const char* name) {
  for (TFuzzEntry& e : FuzzEntries())
    if (e.name == name) return e;
  FuzzEntries().push_back(TFuzzEntry{name});
  return FuzzEntries().back();
}

TFuzzRun chosenRun = nullptr;

}  // namespace

bool RegisterFuzzTarget(const char* name, TFuzzRun run) {
  FuzzEntry(name).run = run;
  return true;
}

bool RegisterFuzzInit(const char* name, TFuzzInit init) {
  FuzzEntry(name).init = init;
  return true;
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* path = *argc > 0 ? (*argv)[0] : "";
  const char* slash = std::strrchr(path, '/');
  std::string name = slash ? slash + 1 : path;
  // Strips the prefix, so "fuzz_bmp" looks up "bmp"; a name without the prefix is looked up as it
  // stands.
  if (name.rfind("fuzz_", 0) == 0) name.erase(0, 5);
  for (const TFuzzEntry& e : FuzzEntries()) {
    // An entry with an init but no run is skipped.
    if (e.name != name || !e.run) continue;
    if (e.init) e.init();
    chosenRun = e.run;
    return 0;
  }
  std::vector<std::string> names;
  for (const TFuzzEntry& e : FuzzEntries()) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  std::fprintf(stderr, "no fuzz target \"%s\"; run this program as fuzz_<target>, one of:", name.c_str());
  for (const std::string& n : names) std::fprintf(stderr, " %s", n.c_str());
  std::fprintf(stderr, "\n");
  // Exiting here leaves chosenRun non-null whenever LLVMFuzzerTestOneInput is reached.
  std::exit(2);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { return chosenRun(data, size); }
