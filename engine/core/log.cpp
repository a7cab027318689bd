/*
 * Sends each log line to stderr, a file, the registered sinks and an in-memory capture, each under
 * its own conditions. The level thresholds apply to stderr and the file; sinks and the capture
 * receive every level. A separate print path writes plain text to stdout and has its own captured
 * list.
 */
#include "engine/core/log.h"

#include <ctime>

#include "engine/core/strings.h"

namespace engine {

namespace {
// Indexed by the numeric value of LogLevel, so the order must match the enum. The entries are
// literals and end in a null, which the %s in log() relies on.
constexpr std::string_view level_names[] = {"ERROR", "WARNING", "ACTION", "INFO", "VERBOSE"};
}

std::string_view log_level_name(LogLevel level) {
  return level_names[static_cast<int>(level)];
}

// Ignores case for ASCII letters but wants the whole name: "warning" matches, "warn" gives
// nullopt.
std::optional<LogLevel> parse_log_level(std::string_view name) {
  std::string upper(name);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  for (int i = 0; i < 5; ++i) {
    if (level_names[i] == upper) return static_cast<LogLevel>(i);
  }
  return std::nullopt;
}

Log::~Log() {
  close_file();
}

void Log::log(LogLevel level, std::string_view text) {
  std::string line = escape_log_line(text);
  std::lock_guard lock(mu_);
  // Quiet counts only while capturing, and it silences stderr but not the file or the sinks.
  bool show = !(capturing_ && quiet_);
  if (show && stderr_level_ && level <= *stderr_level_) {
    std::fprintf(stderr, "%s: %s\n", log_level_name(level).data(), line.c_str());
  }
  if (file_ && level <= file_level_) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::fprintf(file_, "%s: %s: %s\n", stamp, log_level_name(level).data(), line.c_str());
    std::fflush(file_);
  }
  // By index on a copy: a sink may add or remove sinks.
  for (size_t i = 0; i < sinks_.size(); ++i) {
    Sink sink = sinks_[i].second;
    sink(level, line);
  }
  // Comes last because it moves the line away.
  if (capturing_) captured_.push_back({level, std::move(line)});
}

bool Log::open_file(const std::string& path, LogLevel most_verbose) {
  std::lock_guard lock(mu_);
  // The new file is opened before the old one is closed, so a failed open leaves the current log
  // running.
  std::FILE* f = std::fopen(path.c_str(), "a");
  if (!f) return false;
  if (file_) std::fclose(file_);
  file_ = f;
  file_level_ = most_verbose;
  return true;
}

void Log::close_file() {
  std::lock_guard lock(mu_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

Log::SinkId Log::add_sink(Sink fn) {
  std::lock_guard lock(mu_);
  SinkId id = next_sink_++;
  sinks_.emplace_back(id, std::move(fn));
  return id;
}

void Log::remove_sink(SinkId id) {
  std::lock_guard lock(mu_);
  std::erase_if(sinks_, [id](const auto& s) { return s.first == id; });
}

// Entries from an earlier capture stay until clear_capture, and stop_capture keeps them too, so
// they can be examined afterwards.
void Log::start_capture(bool quiet) {
  std::lock_guard lock(mu_);
  capturing_ = true;
  quiet_ = quiet;
}

void Log::stop_capture() {
  std::lock_guard lock(mu_);
  capturing_ = false;
}

void Log::clear_capture() {
  std::lock_guard lock(mu_);
  captured_.clear();
  printed_.clear();
}

bool Log::captured_contains(LogLevel level, std::string_view text) const {
  for (const LogEntry& e : captured_) {
    if (e.level == level && e.text.find(text) != std::string::npos) return true;
  }
  return false;
}

// The text goes out as it is, without a level or escaping, and is captured even when printing is
// disabled.
void Log::print(std::string_view text) {
  std::lock_guard lock(mu_);
  if (print_enabled_ && !(capturing_ && quiet_)) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (capturing_) printed_.emplace_back(text);
}

}  // namespace engine
