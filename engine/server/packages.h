#pragma once
// Package list handling: the load order and finding a package's data folder.
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"

namespace engine {

struct PackageOrder {
  std::vector<const PackageInfo*> order;  // points into the given list
  std::string error;                      // "" when the order is good
  bool ok() const { return error.empty(); }
};

// Orders packages so that every dependency, hard or optional when present, loads before its
// dependents; ties keep list order. A missing hard dependency, a cycle, a duplicate or an empty
// name is an error naming the packages involved.
PackageOrder order_packages(const std::vector<PackageInfo>& packages);

// The first of root/relative that is a folder, "" when none is. An absolute or ".."-climbing
// relative path is refused.
std::string find_package_dir(const std::vector<std::string>& roots, std::string_view relative);

// The folder holding the running executable, "" when unknown.
std::string executable_dir();

}  // namespace engine
