// SANE with its "test" backend alone, configured from a folder of the test
// program's own: tests never reach real scanners nor the machine's SANE
// settings. libsane reads its configuration when its session starts and
// keeps the session (and the folder's name) for the whole process, so the
// configuration is fixed: two virtual devices scanning black at 75 dpi in
// colour. Each test sets anything else as device options of its scans.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/Scanner.h"

namespace lumiqa_test {

// Starts the session on the test configuration (when no session runs yet)
// and puts SANE_CONFIG_DIR back. False on a machine without libsane.
inline bool StartSaneTestBackend() {
  std::optional<std::string> saved;
  if (const char* old = std::getenv("SANE_CONFIG_DIR")) saved = old;
  const std::string folder = testing::TempDir() + "lumiqa-sane-" + std::to_string(getpid());
  ::mkdir(folder.c_str(), 0700);
  std::ofstream(folder + "/dll.conf") << "test\n";
  std::ofstream(folder + "/test.conf") << "number_of_devices 2\n"
                                          "mode Color\n"
                                          "depth 8\n"
                                          "resolution 75.0\n"
                                          "test-picture \"Solid black\"\n";
  // Without a trailing colon SANE reads this folder and no other.
  ::setenv("SANE_CONFIG_DIR", folder.c_str(), 1);
  const bool available = ScannerAvailable();
  std::remove((folder + "/dll.conf").c_str());
  std::remove((folder + "/test.conf").c_str());
  ::rmdir(folder.c_str());
  if (saved)
    ::setenv("SANE_CONFIG_DIR", saved->c_str(), 1);
  else
    ::unsetenv("SANE_CONFIG_DIR");
  return available;
}

// The test backend's options that change how it scans, at their plain
// values, then the ones given: the backend keeps a device's options from
// one scan to the next.
inline std::vector<std::pair<std::string, std::string>> SaneTestOptions(
    std::vector<std::pair<std::string, std::string>> extra = {}) {
  std::vector<std::pair<std::string, std::string>> options = {
      {"test-picture", "Solid black"}, {"hand-scanner", "0"},   {"three-pass", "0"},
      {"read-limit", "0"},             {"ppl-loss", "0"},       {"fuzzy-parameters", "0"},
      {"read-return-value", "Default"}, {"select-fd", "0"},    {"read-delay", "0"}};
  for (auto& option : extra) options.push_back(std::move(option));
  return options;
}

}  // namespace lumiqa_test
