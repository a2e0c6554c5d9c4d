// Scaffolding that the tests share: a scratch directory that lives as long as the test
// (or fixture) holding it, a RunControl that stops on cue and keeps the progress it is
// given, and whole-file reading. Header-only, for *_test.cpp files alone.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/run_control.h"

namespace zindrel::test_support {

// A fresh directory under the test temporary directory, removed with everything in it
// when the object goes, even where a test took the permissions away from a subdirectory.
class TempDir {
 public:
  TempDir() {
    std::string tmpl = (std::filesystem::path(::testing::TempDir()) / "zindrel_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      ADD_FAILURE() << "cannot make a directory from " << tmpl << ": " << std::strerror(errno);
      return;
    }
    root_ = tmpl;
  }
  ~TempDir() {
    if (root_.empty()) return;
    std::error_code ec;
    // Give every directory back to its owner first, or remove_all cannot empty it.
    std::filesystem::recursive_directory_iterator it(root_, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      std::error_code entry_ec;
      if (std::filesystem::is_directory(it->symlink_status(entry_ec)))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, entry_ec);
    }
    std::filesystem::remove_all(root_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory itself, without a trailing slash.
  const std::string& root() const { return root_; }
  // Where `name` (which may hold subdirectories) is, or would be, in the directory.
  std::string path(std::string_view name) const { return root_ + "/" + std::string(name); }
  // Writes `bytes` exactly as they are to `name`, making the subdirectories on the way.
  std::string write(std::string_view name, std::string_view bytes) const {
    const std::string p = path(name);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(p).parent_path(), ec);
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << p;
    return p;
  }

 private:
  std::string root_;
};

// Lets a run carry on for its first `calls` questions and asks it to stop from then on;
// a negative count never stops. Keeps every progress report in order.
class StopAfter : public RunControl {
 public:
  explicit StopAfter(int calls = -1) : calls_(calls) {}
  bool stop_requested() override { return calls_ >= 0 && ++asked_ > calls_; }
  void progress(double percent) override { reports.push_back(percent); }
  // The last report, or -1 before the first.
  double last_progress() const { return reports.empty() ? -1 : reports.back(); }
  std::vector<double> reports;

 private:
  int calls_;
  int asked_ = 0;
};

// Stands for memory running out inside a run: its n-th question (1-based) throws
// std::bad_alloc, as an allocation at that point of the run would.
class MemoryRunsOutAt : public RunControl {
 public:
  explicit MemoryRunsOutAt(int question) : question_(question) {}
  bool stop_requested() override {
    if (++asked_ == question_) throw std::bad_alloc();
    return false;
  }
  void progress(double) override {}

 private:
  int question_;
  int asked_ = 0;
};

// The whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zindrel::test_support
