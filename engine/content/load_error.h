#pragma once
// The error that stops loading: misuse of the registration API (a bad name, a late
// registration). Its message is what the server reports.
#include <stdexcept>

namespace engine {

class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace engine
