/*
 * Creates a uniquely named folder on construction and hands out paths inside it.
 */
#pragma once
// A temporary folder for database tests, removed with everything in it at the end.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>

namespace engine::testutil {

class TempDir {
 public:
  TempDir() {
    std::random_device rd;
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    // Process id, clock and a random number together keep parallel test runs apart.
    path_ = std::filesystem::temp_directory_path() /
            ("enginedb-" + std::to_string(::getpid()) + "-" + std::to_string(stamp) + "-" +
             std::to_string(rd()));
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // With an error code, a failed removal is ignored instead of throwing from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other still uses it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

}  // namespace engine::testutil
