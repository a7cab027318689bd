#pragma once
// The bucket package: an empty bucket scoops up a liquid source, a filled one pours it out.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/content/groups.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace plimsett {

// A liquid that buckets know; kept under its source and its flowing name.
struct Liquid {
  std::string source, flowing;
  std::string itemname;  // the filled bucket; "" when it cannot be carried
};

// Per-world state of the package.
struct State {
  std::map<std::string, Liquid, std::less<>> liquids;
};

void load(engine::Loader& l);

// Every liquid registered, by source and by flowing name.
const std::map<std::string, Liquid, std::less<>>& liquids(engine::World& w);

// Records the liquid under both node names and, with an item name, registers its filled
// bucket (stack of 1, `groups` or else `bucket` 1) that pours the source out.
void register_liquid(engine::Loader& l, const std::string& source, const std::string& flowing,
                     const std::optional<std::string>& itemname, const std::string& inventory_image,
                     const std::string& description,
                     const std::optional<engine::Groups>& groups = std::nullopt);

}  // namespace plimsett
