/*
 * Cuts incoming bytes into console lines: take() queues each finished line and keeps the
 * unfinished tail in partial_ for the next call. Once finish() has set eof_, pump() returns at
 * once, while lines already queued can still be popped.
 */
#include "app/input.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "app/console.h"

namespace app {

void LineReader::take(std::string_view data) {
  for (char c : data) {
    if (c == '\n') {
      if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
      lines_.push_back(std::move(partial_));
      // A moved-from string has an unspecified value, so it is emptied before the next line
      // starts.
      partial_.clear();
    } else if (partial_.size() <= CONSOLE_LINE_MAX) {
      // An endless line is cut here; the console refuses it as too long.
      partial_.push_back(c);
    }
  }
}

void LineReader::finish() {
  if (!partial_.empty()) lines_.push_back(std::move(partial_));
  partial_.clear();
  eof_ = true;
}

void LineReader::feed_all(std::string_view text) {
  take(text);
  finish();
}

void LineReader::pump(int timeout_ms) {
  if (eof_) return;
  pollfd p{fd_, POLLIN, 0};
  int r = ::poll(&p, 1, timeout_ms);
  if (r < 0) {
    if (errno != EINTR) finish();
    return;
  }
  if (r == 0) return;
  if (p.revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) {
    char buf[4096];
    ssize_t n = ::read(fd_, buf, sizeof buf);
    if (n > 0)
      take(std::string_view(buf, size_t(n)));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
      finish();
  }
}

// Needs has_line() to be true: front() on an empty deque is undefined.
std::string LineReader::pop() {
  std::string s = std::move(lines_.front());
  lines_.pop_front();
  return s;
}

}  // namespace app
