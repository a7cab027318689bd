#pragma once
// Falling nodes (group falling_node) and attached nodes (group attached_node).
// After every map change the changed cell and its neighbours that hold such a node are
// queued (not for cells that were "ignore": generated terrain is taken as settled); the
// queue drains at the end of each step with a budget that carries over.
// - A falling node whose cell below is loaded and not walkable becomes a falling-node object
//   ("__builtin:falling_node") carrying the node and its metadata; the object falls with
//   gravity and, once it rests, sets the node again in the cell it stopped in when that cell
//   is buildable-to, or else gives the node's drops to the node-drop handler.
// - An attached node whose support is loaded and not walkable is removed (with its callbacks)
//   and its drops go to the node-drop handler. The support is the node below, except for a
//   node with value 1 whose state byte is wall-mounted: there it is the node it hangs on.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map.h"
#include "engine/objects/entity.h"

namespace engine {

class Registry;
class World;

inline constexpr std::string_view FALLING_NODE_ENTITY = "__builtin:falling_node";

class FallingSim : public MapChangeSink {
 public:
  FallingSim(Map& map, const Registry& reg);
  ~FallingSim() override;
  FallingSim(const FallingSim&) = delete;
  FallingSim& operator=(const FallingSim&) = delete;

  void refresh();  // rebuilds the per-content table (after load)
  void node_changed(Pos p, Node old_node, Node new_node) override;
  // Queues p and its six neighbours.
  void enqueue_around(Pos p);

  // Checks up to `budget` queued cells.
  void run(World& w, int budget);
  // The check of one cell: answers whether its node fell or was dropped.
  bool check(World& w, Pos p);
  // The cell that holds an attached node n at p (below it, or the node it hangs on);
  // nothing for a node that is not attached.
  std::optional<Pos> attached_support(Pos p, Node n);
  size_t queued() const { return pending_.size() + (work_.size() - work_pos_); }

 private:
  enum Kind : uint8_t { none = 0, falls = 1, attached_below = 2, attached_wall = 3 };
  Kind kind(content_t c) const { return c < kinds_.size() ? Kind(kinds_[c]) : none; }
  void ensure_table(content_t c);
  bool drop_attached(World& w, Pos p, Node n);

  Map& map_;
  const Registry& reg_;
  std::vector<uint8_t> kinds_;
  bool built_frozen_ = false;
  std::vector<Pos> pending_, work_;
  size_t work_pos_ = 0;
};

// The falling-node object: the node, its metadata, and gravity.
class FallingNodeEntity : public Entity {
 public:
  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const MoveResult& moves) override;
  std::string on_save() override;

  // Sets what it carries (before it first steps).
  void set_node(std::string name, uint8_t state, std::string meta_text);
  const std::string& node_name() const { return name_; }
  uint8_t node_state() const { return state_; }
  const std::string& meta_text() const { return meta_; }

 private:
  void land(World& w);

  std::string name_;
  uint8_t state_ = 0;
  std::string meta_;  // NodeMeta::serialize() form, "" for none
};

// The saved form of what a falling node carries (also used to spawn one).
std::string falling_node_saved(std::string_view name, uint8_t state, std::string_view meta_text);

}  // namespace engine
