// A fresh folder under /tmp for each test of files that are written safely:
// named files in it, their bytes, and the safe-save faults put back after.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/rtl/files/SafeSave.h"

class FolderFixture : public ::testing::Test {
 protected:
  explicit FolderFixture(const char* prefix) : prefix_(prefix) {}
  void SetUp() override {
    std::string tmpl = "/tmp/" + prefix_ + "_XXXXXX";
    const char* made = ::mkdtemp(tmpl.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
  }
  void TearDown() override {
    SafeSaveFaults() = TSafeSaveFaults{};
    if (dir_.empty()) return;
    ::chmod(dir_.c_str(), 0700);
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }
  static std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  std::string dir_;

 private:
  std::string prefix_;
};
