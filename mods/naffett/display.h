#pragma once
// The display entity and the show and drop steps shared by both nodes.
#include <string>
#include <string_view>

#include "engine/core/vec.h"
#include "engine/objects/entity.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace naffett {

inline constexpr const char* FRAME = "naffett:frame";
inline constexpr const char* PEDESTAL = "naffett:pedestal";
inline constexpr const char* DISPLAY = "naffett:item";

// Shows the item of its host node. Saved as "<node name>;<item name>".
class Display : public engine::Entity {
 public:
  void on_activate(std::string_view saved, double dtime_unloaded) override;
  std::string on_save() override;

  std::string host, item;
};

// Where a node's displays are looked for: within this radius of search_centre.
inline constexpr double SEARCH_RADIUS = 0.5;
engine::Vec3 search_centre(std::string_view host, engine::Pos p);

// Replaces the node's display by one for its stored item (none when it holds nothing).
void show(engine::World& w, engine::Pos p);
// Throws the stored item out and removes the node's display.
void drop(engine::World& w, engine::Pos p, std::string_view host);

void register_display(engine::Loader& l);

}  // namespace naffett
