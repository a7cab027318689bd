#pragma once
// The creature framework's flavour marker, read by other packages at their load without
// linking to the framework: empty until the framework sets it.
#include <string>

namespace pemdrow {

struct Flavour {
  std::string mod;
};

}  // namespace pemdrow
