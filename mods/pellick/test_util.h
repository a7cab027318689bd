#pragma once
// Test helpers for the flower package.
#include "engine/server/loader.h"
#include "mods/pellick/pellick.h"

namespace pellick::test {

inline engine::PackageInfo package() {
  return {"pellick", pellick::load, {"grundel"}, {}, "mods/pellick"};
}

}  // namespace pellick::test
