/*
 * File access for world data, built directly on POSIX calls. Writing goes to a temporary file that
 * is synced and then renamed over the target, so a reader finds either the old content or the new,
 * not a half-written mix. Failures are reported through the return value. The name checks are
 * separate functions that the file operations here do not call, so a caller has to run them first.
 */
#include "engine/core/worldfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

namespace engine {

bool valid_world_file_name(std::string_view name) {
  // Refuses ".." anywhere in the name, so "a..b" fails as well.
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0') return false;
  }
  return true;
}

bool valid_world_file_path(std::string_view path) {
  size_t slash = path.find('/');
  if (slash == std::string_view::npos) return valid_world_file_name(path);
  // Splits at the first slash only. The second part may not hold another one, so "a/b" passes,
  // while "a/b/c", "/a" and "a/" fail.
  return valid_world_file_name(path.substr(0, slash)) &&
         valid_world_file_name(path.substr(slash + 1));
}

namespace {

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // write() may take only part of the data, so the loop goes on with the rest.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string parent_dir(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool write_file_atomic(const std::string& path, std::string_view data) {
  if (path.empty() || path.back() == '/') return false;
  // A name no other writer uses: process, thread and time; O_EXCL settles the rest.
  uint64_t tag = static_cast<uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
                 static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  int fd = -1;
  std::string tmp;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    // The temporary file sits beside the target because rename() cannot move a file to another
    // file system.
    tmp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(tag + attempt);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    // Only a name already in use is worth another try, with the next number. Other errors would
    // just repeat.
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // Synced before the rename, so that after a crash the final name does not point at data that
  // never reached the disk.
  bool ok = write_all(fd, data) && ::fsync(fd) == 0;
  // close() stands first so that it runs even when the write failed.
  ok = ::close(fd) == 0 && ok;
  if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  int dir = ::open(parent_dir(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The target is already replaced here, so a failure to sync the directory does not change the
  // result.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Opening a directory for reading succeeds, so it has to be turned away here.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

bool delete_file(const std::string& path) {
  return ::unlink(path.c_str()) == 0;
}

bool ensure_dir(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) == 0) return true;
  struct stat st {};
  // errno is tested before stat() can overwrite it. A directory that already exists counts as
  // success.
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool rename_file_no_replace(const std::string& from, const std::string& to) {
  struct stat st {};
  // lstat() looks at the link itself, so a symbolic link is refused even if it leads to a regular
  // file.
  if (::lstat(from.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  // Any other error is final, including EEXIST for a target that is already there.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without that flag: a hard link refuses an existing target as well.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  ::unlink(from.c_str());
  return true;
}

}  // namespace engine
