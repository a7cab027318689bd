#pragma once
// engine::Log: leveled log entries, one line each, to standard error, a file, callback sinks
// and an in-memory capture for tests; plus a plain standard-output channel (print).
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// From the most to the least severe.
enum class LogLevel { error, warning, action, info, verbose };
std::string_view log_level_name(LogLevel level);                 // "ERROR", "WARNING", ...
std::optional<LogLevel> parse_log_level(std::string_view name);  // any case

struct LogEntry {
  LogLevel level;
  std::string text;  // already escaped to one line
  bool operator==(const LogEntry&) const = default;
};

class Log {
 public:
  using Sink = std::function<void(LogLevel, std::string_view line)>;
  using SinkId = uint64_t;

  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void log(LogLevel level, std::string_view text);
  void error(std::string_view text) { log(LogLevel::error, text); }
  void warning(std::string_view text) { log(LogLevel::warning, text); }
  void action(std::string_view text) { log(LogLevel::action, text); }
  void info(std::string_view text) { log(LogLevel::info, text); }
  void verbose(std::string_view text) { log(LogLevel::verbose, text); }

  // Standard error gets entries at least as severe as `most_verbose` (default warning);
  // nullopt silences it.
  void set_stderr_level(std::optional<LogLevel> most_verbose) { stderr_level_ = most_verbose; }
  // Appends every entry up to `most_verbose` to the file, with a timestamp and the level.
  bool open_file(const std::string& path, LogLevel most_verbose = LogLevel::info);
  void close_file();

  // Callback sinks get every entry (already one line).
  SinkId add_sink(Sink fn);
  void remove_sink(SinkId id);

  // The capture keeps entries and printed lines; `quiet` keeps them off standard error and
  // standard output while capturing.
  void start_capture(bool quiet = true);
  void stop_capture();
  const std::vector<LogEntry>& captured() const { return captured_; }
  const std::vector<std::string>& printed() const { return printed_; }
  void clear_capture();
  // Any captured entry at this level containing the text.
  bool captured_contains(LogLevel level, std::string_view text) const;

  // The plain output channel (load lines the game prints): standard output, not leveled.
  void print(std::string_view text);
  void set_print_enabled(bool on) { print_enabled_ = on; }

 private:
  std::recursive_mutex mu_;  // a sink may log again
  std::optional<LogLevel> stderr_level_ = LogLevel::warning;
  std::FILE* file_ = nullptr;
  LogLevel file_level_ = LogLevel::info;
  std::vector<std::pair<SinkId, Sink>> sinks_;
  SinkId next_sink_ = 1;
  bool capturing_ = false, quiet_ = false, print_enabled_ = true;
  std::vector<LogEntry> captured_;
  std::vector<std::string> printed_;
};

}  // namespace engine
