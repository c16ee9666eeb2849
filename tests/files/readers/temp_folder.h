// A fresh folder per test for the files a tabular test writes, removed after;
// and the committed workbook fixtures beside this file.
#pragma once

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "files/readers/cache.h"

namespace zelk::tabular::testing_support {

namespace fs = std::filesystem;

inline std::string fixture(std::string_view name) {
  return std::string(ZELK_TEST_DATA_DIR) + "/files/readers/fixtures/" + std::string(name);
}

class TabularTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    root_ = fs::temp_directory_path() /
            ("zelk-tabular-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    cache_clear();
  }
  void TearDown() override {
    cache_clear();
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  // Writes `bytes` to NAME in the test's folder and returns its path.
  std::string write(std::string_view name, std::string_view bytes) {
    const fs::path path = root_ / name;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  fs::path root_;
};

}  // namespace zelk::tabular::testing_support
