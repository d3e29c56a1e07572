#pragma once
// For the tests: replays the kept findings of a fuzz target, every file of
// tests/data/fuzz/<target>/ in name order, and its seeds of
// fuzz/seeds/<target>/, through the target's reading.
// A reading answers bad input with a thrown message or a failed stream; a
// crash, a leak or a sanitizer report fails the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testsupport.h"

namespace zsfuzz {

inline void ReplayFolder(const std::filesystem::path& folder, const std::string& label,
                         void (*read)(std::string_view)) {
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) return;  // nothing kept yet
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    SCOPED_TRACE(label + "/" + file.filename().string());
    read(zstest::ReadFile(file.string()));
  }
}

inline void ReplayFindings(const std::string& target, void (*read)(std::string_view)) {
  ReplayFolder(zstest::DataPath("fuzz/" + target), "tests/data/fuzz/" + target, read);
  ReplayFolder(std::filesystem::path(zstest::DataPath("")) / ".." / ".." / "fuzz" / "seeds" / target,
               "fuzz/seeds/" + target, read);
}

}  // namespace zsfuzz
