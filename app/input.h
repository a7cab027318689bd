#pragma once
// Console lines from a file descriptor, read without blocking the step loop: pump() waits at
// most the given time for input and splits what arrived into lines.
#include <deque>
#include <string>
#include <string_view>

namespace app {

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // Takes every line of `text` (the last one may lack its newline) and ends the input: the
  // descriptor is not read any more.
  void feed_all(std::string_view text);
  // Waits up to timeout_ms (-1: until something happens) for input and reads what is there.
  // A signal ends the wait early.
  void pump(int timeout_ms);

  bool has_line() const { return !lines_.empty(); }
  std::string pop();
  // Nothing more will come from the descriptor.
  bool at_eof() const { return eof_; }
  // Nothing more will come and every line was taken.
  bool at_end() const { return eof_ && lines_.empty(); }

 private:
  void take(std::string_view data);
  void finish();

  int fd_;
  bool eof_ = false;
  std::string partial_;
  std::deque<std::string> lines_;
};

}  // namespace app
