// A workspace opened on a fresh project folder of its own, removed after
// the test, for the workspace tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "workspace/lib/workspace.h"

namespace zelk::workspace {

class WorkspaceFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("zelk-workspace-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    ws_ = Workspace::open(root_);
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The text of the Rejection the call throws; empty when it succeeds.
  template <class F>
  static std::string rejection(F&& f) {
    try {
      f();
    } catch (const Rejection& r) {
      return r.text;
    }
    return "";
  }

  std::filesystem::path root_;
  Workspace ws_;
};

// The current folder set to `folder` while it lives: the desktop runs
// scripts in the project folder, where their relative paths point.
struct InFolder {
  std::filesystem::path previous = std::filesystem::current_path();
  explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
  ~InFolder() { std::filesystem::current_path(previous); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
};

// The workspace with a small sales.csv, run in its folder: the grid's
// tests, whose scripts load it by a relative path as the desktop runs them.
class SalesFolderFixture : public WorkspaceFixture {
 protected:
  void SetUp() override {
    WorkspaceFixture::SetUp();
    std::ofstream(root_ / "sales.csv") << "id,Unit Price,city\n1,2.5,Oslo\n2,3,Rome\n3,4.25,Oslo\n";
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(root_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    WorkspaceFixture::TearDown();
  }

  std::filesystem::path previous_;
};

}  // namespace zelk::workspace
