// On/off node pairs: registration, flipping, and moving a node with its metadata.
#include "engine/inventory/metadata.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

// Edits common in place, so both variants inherit the drop, the blast handler and the base name.
// By default the on variant also drops the off item. Each patch runs last on its own copy and may
// override any of this.
void register_node(engine::Loader& l, std::string_view name, engine::NodeDef& common,
                   const DefPatch& off, const DefPatch& on) {
  const std::string base = l.full_name(name);
  if (common.drop.is_default()) common.drop.item = base + "_off";
  if (!common.blast_handler)
    common.blast_handler = [](engine::World& w, engine::Pos p, double intensity) {
      (void)on_blastnode(w, p, intensity);
    };
  common.extras.set(std::string(BASENAME_KEY), base);

  auto variant = [&](const DefPatch& patch, std::string_view st) {
    engine::NodeDef d = common;
    d.extras.set(std::string(STATE_KEY), std::string(st));
    if (patch) patch(d);
    return d;
  };
  // `name` keeps its own form (a leading ":" included) so that the loader's rule applies.
  l.register_node(std::string(name) + "_on", variant(on, state::on));
  l.register_node(std::string(name) + "_off", variant(off, state::off));
}

// A node without both extras gives an empty string and is left alone. Any state but on goes to on,
// and node.state is carried over to the new variant.
std::string flipstate(engine::World& w, engine::Pos pos, engine::Node node) {
  const engine::NodeDef& def = w.def(node);
  const std::string* st = def.extras.get<std::string>(STATE_KEY);
  const std::string* base = def.extras.get<std::string>(BASENAME_KEY);
  if (!st || !base) return "";
  std::string_view next = *st == state::on ? state::off : state::on;
  w.swap_node(pos, *base + "_" + std::string(next), node.state);
  return std::string(next);
}

void move_node(engine::World& w, engine::Pos pos, engine::Pos newpos) {
  engine::Node node = w.get_node(pos);
  // The metadata is copied before the node is removed, because the pointer from find_meta belongs
  // to the old place. It is written back after set_node has put the node down, and a node without
  // metadata gets none.
  std::optional<engine::NodeMeta> meta;
  if (const engine::NodeMeta* m = w.find_meta(pos)) meta = *m;
  w.remove_node(pos);
  w.set_node(newpos, node);
  if (meta)
    if (engine::NodeMeta* m = w.meta(newpos)) *m = *meta;
}

}  // namespace ulvaric
