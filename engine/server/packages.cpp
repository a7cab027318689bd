/*
 * Turns a list of packages into a load order and looks up folders on disk. Ordering first checks
 * names and hard dependencies, then keeps placing a package whose listed dependencies are already
 * placed. When none can be placed, the rest holds a cycle, which is walked to write the error
 * text. No state is kept between calls.
 */
#include "engine/server/packages.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace engine {

namespace fs = std::filesystem;

namespace {

// Describes one cycle among the packages that could not be ordered: "a -> b -> a".
std::string describe_cycle(const std::vector<PackageInfo>& pkgs, const std::vector<bool>& done,
                           const std::map<std::string, size_t, std::less<>>& index) {
  // Optional dependencies that are not in the list are left out, since they block nothing.
  auto deps_of = [&](size_t i) {
    std::vector<size_t> out;
    for (auto* list : {&pkgs[i].depends, &pkgs[i].optional_depends})
      for (auto& d : *list) {
        auto it = index.find(d);
        if (it != index.end() && !done[it->second]) out.push_back(it->second);
      }
    return out;
  };
  size_t start = 0;
  while (start < pkgs.size() && done[start]) ++start;
  // Walk blocking dependencies until a package repeats; every left package has one.
  std::vector<size_t> path;
  // Position in path where each package was first met, -1 while not visited.
  std::vector<int> seen_at(pkgs.size(), -1);
  size_t cur = start;
  while (seen_at[cur] < 0) {
    seen_at[cur] = int(path.size());
    path.push_back(cur);
    auto d = deps_of(cur);
    if (d.empty()) break;
    cur = d.front();
  }
  std::string text;
  // Starts at the first visit of the repeated package, cutting off the way into the cycle: x -> a
  // -> b -> a is reported as "a -> b -> a".
  for (size_t k = size_t(std::max(seen_at[cur], 0)); k < path.size(); ++k)
    text += pkgs[path[k]].name + " -> ";
  return text + pkgs[cur].name;
}

}  // namespace

PackageOrder order_packages(const std::vector<PackageInfo>& pkgs) {
  PackageOrder out;
  std::map<std::string, size_t, std::less<>> index;
  for (size_t i = 0; i < pkgs.size(); ++i) {
    if (pkgs[i].name.empty()) {
      out.error = "a package without a name in the package list";
      return out;
    }
    if (!index.emplace(pkgs[i].name, i).second) {
      out.error = "package '" + pkgs[i].name + "' is listed twice";
      return out;
    }
  }
  // Runs once the index is full, so a package may name a dependency listed after it.
  for (auto& p : pkgs)
    for (auto& d : p.depends)
      if (!index.count(d)) {
        out.error = "package '" + p.name + "' needs package '" + d + "', which is missing";
        return out;
      }

  std::vector<bool> done(pkgs.size(), false);
  auto ready = [&](size_t i) {
    for (auto* list : {&pkgs[i].depends, &pkgs[i].optional_depends})
      for (auto& d : *list) {
        auto it = index.find(d);
        if (it != index.end() && !done[it->second]) return false;
      }
    return true;
  };
  // Each round takes the first ready package in list order, so ties keep list order.
  while (out.order.size() < pkgs.size()) {
    size_t pick = pkgs.size();
    // The scan restarts at the front each round, so a package freed by the last pick goes before
    // later ones.
    for (size_t i = 0; i < pkgs.size(); ++i)
      if (!done[i] && ready(i)) {
        pick = i;
        break;
      }
    if (pick == pkgs.size()) {
      out.error = "dependency cycle: " + describe_cycle(pkgs, done, index);
      // A failed result carries no partial order.
      out.order.clear();
      return out;
    }
    done[pick] = true;
    // Points into the caller's list, which must outlive the result and not be resized meanwhile.
    out.order.push_back(&pkgs[pick]);
  }
  return out;
}

std::string find_package_dir(const std::vector<std::string>& roots, std::string_view relative) {
  fs::path rel{std::string(relative)};
  // An empty path would match the root itself, and joining an absolute path would replace the
  // root.
  if (relative.empty() || rel.is_absolute()) return "";
  for (auto& part : rel)
    if (part == "..") return "";
  for (auto& root : roots) {
    // An empty root would make the candidate relative to the current directory.
    if (root.empty()) continue;
    std::error_code ec;
    fs::path candidate = fs::path(root) / rel;
    // With the error code a folder that cannot be examined counts as not found, and the next root
    // is tried instead of throwing.
    if (fs::is_directory(candidate, ec)) return candidate.lexically_normal().string();
  }
  return "";
}

std::string executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return "";
  return exe.parent_path().string();
}

}  // namespace engine
