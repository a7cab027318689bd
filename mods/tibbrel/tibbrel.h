#pragma once
// The public table of the pane package: thin vertical panes that connect to their four
// horizontal neighbours. A family F is a placeholder "tibbrel:F", the item players hold, and
// fifteen shapes "tibbrel:F_1" ... "tibbrel:F_15", one per connection mask.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace tibbrel {

// Connection mask bits, one per horizontal side.
inline constexpr int MASK_PX = 1;  // +x
inline constexpr int MASK_PZ = 2;  // +z
inline constexpr int MASK_NX = 4;  // -x
inline constexpr int MASK_NZ = 8;  // -z

struct PaneDef {
  std::string description;
  std::vector<std::string> textures;  // face, one-side overlay, edge
  std::string inventory_image, wield_image;
  engine::NodeSounds sounds;
  engine::Groups groups;                         // `pane` 1 makes the family connect to itself
  std::vector<std::vector<std::string>> recipe;  // shaped rows, making 16
};

// Registers the fifteen shapes (masks 1 to 15), then the placeholder, then the recipe.
void register_pane(engine::Loader& l, const std::string& family, const PaneDef& def);

// Whether a pane connects to node n on its side.
bool connects_to(const engine::World& w, engine::Node n);
// The mask of the pane cell p from its four neighbours; 0 becomes 15.
int connection_mask(const engine::World& w, engine::Pos p);
// The family of a node name of this package ("tibbrel:pane_5" and "tibbrel:pane" give "pane");
// nothing for other names.
std::optional<std::string_view> family_of(std::string_view name);
// Sets the pane at p to the shape of its neighbours, when it is of that family.
void update_pane(engine::World& w, engine::Pos p, std::string_view family);
// The global place and dig hook: the neighbours of a pane that came or went follow.
void update_neighbours(engine::World& w, engine::Pos p, engine::Node node);

void load(engine::Loader& l);

}  // namespace tibbrel
