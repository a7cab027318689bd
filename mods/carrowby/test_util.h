#pragma once
// Test helpers for the dropped-item package.
#include "engine/server/loader.h"
#include "mods/carrowby/carrowby.h"

namespace carrowby::test {

inline engine::PackageInfo package() {
  return {"carrowby", carrowby::load, {}, {}, "mods/carrowby"};
}

}  // namespace carrowby::test
