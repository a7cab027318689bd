#pragma once
// The creative inventory: with the setting `creative_mode` on, every player's inventory
// window lists every item of the game on pages of 24, to take without limit, with a name
// filter and a trash slot; the hand digs every ordinary node in half a second, placing never
// uses up the item and a dug node gives its drops only to a player who lacks them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace mordak {

void load(engine::Loader& l);

}  // namespace mordak

// The package's table.
namespace mordak_inventory {

inline constexpr int kPageSize = 24;
inline constexpr size_t kFilterMax = 128;  // bytes of the filter text kept
inline constexpr std::string_view kTrash = "mordak_trash";

struct Record {
  int size = 0;                       // items in the player's creative list
  std::optional<std::string> filter;  // lower case
  bool has_list = false;              // "mordak_<name>" is the player's
  // The creative window last set, so that a submission pages on from where the player was
  // without reading the start index back out of the window text.
  int start = 0;
  std::string form;
};
struct State {
  std::map<std::string, Record, std::less<>> players;
  // Every item that may be listed, sorted by name: made on first use (the registry is
  // frozen by then).
  std::optional<std::vector<std::string>> listable;
};
State& state(engine::World& w);
// nullptr when the player has none yet.
Record* record(engine::World& w, std::string_view player);

// The setting `creative_mode`, read anew at every use.
bool creative_mode(engine::World& w);
// "mordak_<name>"
std::string inventory_name(std::string_view player);
// floor((size - 1) / 24 + 1)
int page_count(int size);

// The items of a creative list: not in group not_in_creative_inventory 1, a description,
// the filter (when given) inside the item name; sorted by name, byte by byte.
std::vector<std::string> creative_list(engine::World& w, const std::optional<std::string>& filter);

// Makes the player's record (size 0, no filter) and "mordak_<name>", filled for no filter.
void init_creative_inventory(engine::World& w, std::string_view player);
// Rebuilds the player's creative list for the filter and stores its length as `size`.
void update(engine::World& w, std::string_view player, const std::optional<std::string>& filter);
// Sets the player's inventory window to the creative window at start index `start` (from 0)
// showing page number `page`.
void set_creative_formspec(engine::World& w, std::string_view player, int start, double page);

}  // namespace mordak_inventory
