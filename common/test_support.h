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

// Asks to stop once a progress report reaches the given percentage, and keeps the reports.
// Progress comes from the thread that runs the tool, so it serves runs on several threads.
class StopAtProgress : public RunControl {
 public:
  explicit StopAtProgress(double percent) : percent_(percent) {}
  bool stop_requested() override { return stop_; }
  void progress(double percent) override {
    reports.push_back(percent);
    if (percent >= percent_) stop_ = true;
  }
  std::vector<double> reports;

 private:
  double percent_;
  bool stop_ = false;
};

// A corpus of many small files for comparing runs on one thread and on several: words of
// a small vocabulary (capitals, letters beyond ASCII, "the" often, punctuation) in lines of
// different lengths, an empty file, and files that cannot be read in the middle (a missing
// one and a directory), in UTF-8. Returns the corpus file list.
inline std::vector<std::string> write_mixed_corpus(const TempDir& dir, std::size_t files, unsigned seed = 1) {
  static const char* const kWords[] = {"the", "The", "THE", "of", "and", "to", "sea", "boats", "harbour",
                                       "\xc3\xa9t\xc3\xa9", "Stra\xc3\x9f" "e", "\xce\xa3\xce\x99\xce\xa3",
                                       "\xe6\x97\xa5\xe6\x9c\xac", "old", "man", "told", "the", "the", "a",
                                       "x", "ab", "abcdefghijklmnop"};
  static const char* const kGaps[] = {" ", " ", " ", ", ", ". ", "\n", " - ", "\t", "  ", "\n\n", "'"};
  std::uint32_t state = seed * 2654435761u + 1;
  auto next = [&](std::uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  std::vector<std::string> paths;
  for (std::size_t f = 0; f < files; ++f) {
    if (f == files / 3) paths.push_back(dir.path("missing.txt"));
    if (f == files / 2) {
      std::filesystem::create_directories(dir.path("a_directory.txt"));
      paths.push_back(dir.path("a_directory.txt"));
    }
    std::string text;
    const std::size_t words = f == 7 ? 0 : 1 + next(f % 5 == 0 ? 400 : 60);
    for (std::size_t w = 0; w < words; ++w) {
      text += kWords[next(sizeof kWords / sizeof *kWords)];
      text += kGaps[next(sizeof kGaps / sizeof *kGaps)];
    }
    paths.push_back(dir.write("f" + std::to_string(f) + ".txt", text));
  }
  return paths;
}

// The whole file as bytes; empty when it cannot be read.
inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace zindrel::test_support
