#pragma once
// The objects of a world (entities and players): storage by id, entity types, the step with
// movement and collision, health and punches, attachments, the spatial index for queries,
// saving objects into unloading blocks and back, and the pointing ray.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/content/defs.h"
#include "engine/content/groups.h"
#include "engine/content/tool.h"
#include "engine/core/slab.h"
#include "engine/core/vec.h"
#include "engine/map/block.h"
#include "engine/objects/entity.h"
#include "engine/objects/object_handle.h"
#include "engine/objects/properties.h"
#include "engine/objects/punch.h"

namespace engine {

class Map;
class MapBlock;
class Registry;
class Random;
class Log;
class World;
class CollisionShapes;

// The node holding a real position, clamped far outside the map so that any value maps to a
// cell of the spatial index without overflow.
inline Pos object_node(Vec3 p) {
  auto c = [](double v) {
    if (!(v >= -500000.0)) v = v > 0 ? 500000.0 : -500000.0;  // NaN lands at the low edge
    return round_coord(v > 500000.0 ? 500000.0 : v);
  };
  return {c(p.x), c(p.y), c(p.z)};
}

// Objects count as inside the map up to the row of cells just past its outermost nodes:
// every coordinate c within MAP_MIN - 1 < c < MAP_MAX + 1.
inline bool object_in_map(Vec3 p) {
  auto in = [](double c) { return c > MAP_MIN - 1.0 && c < MAP_MAX + 1.0; };
  return in(p.x) && in(p.y) && in(p.z);
}

// A cell of that row past an edge drawn back onto the outermost node; other cells stay.
inline Pos onto_map_edge(Pos n) {
  auto pull = [](int32_t c) { return c == MAP_MIN - 1 ? MAP_MIN : c == MAP_MAX + 1 ? MAP_MAX : c; };
  return {pull(n.x), pull(n.y), pull(n.z)};
}

// The map cell an object belongs to: its node, or the outermost node for an object just past
// an edge, so that every object inside the map steps and is saved with a block of the map,
// and stands on the outermost nodes there.
inline Pos object_cell(Vec3 p) {
  return onto_map_edge(object_node(p));
}

// One live object. Package code goes through ObjectHandle; the engine's own modules may read
// these fields, and change them through the manager where the index or other objects depend
// on them (position, removal, health, attachment).
struct Object {
  ENGINE_SLAB_ALLOCATED
  // What every step reads comes first, together: objects are stepped by the thousand.
  ObjectId id = 0;
  bool removed = false;  // removal takes effect at once; destroyed at the end of the step
  bool is_player = false;
  bool props_dirty = false;  // reported at the end of the step
  bool dying = false;        // its death callback runs
  // Spatial index bookkeeping (the cell is the map block of the object's object_cell).
  uint32_t cell_slot = 0;
  int64_t cell = 0;
  std::unique_ptr<Entity> entity;
  Vec3 pos, velocity, acceleration;
  Vec3 rotation;  // radians; the yaw is rotation.y
  std::optional<Attachment> attach;
  ObjectProperties props;
  // The fields above and the start of props: what the step fetches ahead.

  std::string name;  // entity type name, or the player's name
  int hp = 0;
  Groups armor_groups{{"fleshy", 100}};
  std::string texture_mod;
  AnimationSpec animation;
  std::vector<ObjectId> children;  // ascending
  // Last punch time per puncher (seconds of the manager's clock).
  std::vector<std::pair<ObjectId, double>> last_punch;
  // What the check for changed entities reads and writes, in one cache line: the digest and
  // position that the last round took (the block is saved again when they change), and the
  // digest as the last check found it, with that check's number.
  struct alignas(64) SaveCheck {
    std::optional<uint64_t> saved_digest;
    Vec3 saved_pos;
    std::optional<uint64_t> checked_digest;
    uint64_t checked_at = 0;
  } check;
  // Its saved text made last (in a round or ahead of one) and the digest it was made at.
  std::string saved_text;
  std::optional<uint64_t> text_digest;
};

inline constexpr size_t kHotObjectBytes = 320;

// What changed on an object, for the outbox.
struct ObjectEvent {
  enum class Kind { added, removed, properties, animation, attachment, texture_mod } kind;
  ObjectId id = 0;
};

class ObjectManager {
 public:
  ObjectManager(Map& map, const Registry& registry, Random& random, World& world);
  // Without a world: handles given to entities carry no world (mechanism tests).
  ObjectManager(Map& map, const Registry& registry, Random& random);
  ~ObjectManager();
  ObjectManager(const ObjectManager&) = delete;
  ObjectManager& operator=(const ObjectManager&) = delete;

  // Callback errors go here (defaults to the world's log when there is a world).
  void set_log(Log* log) { log_ = log; }

  // ---- entity types (a namespace apart from items) ----
  // Registering a name again replaces the earlier type; a real type wins over an alias.
  // `package` names the registering package in error reports.
  void register_entity_type(std::string name, EntityTypeDef def, std::string package = "");
  void register_entity_alias(std::string from, std::string to);
  std::string resolve_entity_name(std::string_view name) const;
  const EntityTypeDef* entity_type(std::string_view name) const;  // aliases resolved
  std::vector<std::string> entity_type_names() const;             // sorted

  // ---- creation ----
  // Creates the entity and runs its activation inside the call. Answers 0 when the type is
  // unknown, the position not finite, or the entity was removed during its activation.
  ObjectId spawn_entity(Vec3 pos, std::string_view name, std::string_view saved = "",
                        double dtime_unloaded = 0);
  // A player's object (hp from the player properties); the player record lives elsewhere.
  ObjectId add_player_object(std::string name, Vec3 pos);

  // ---- access ----
  Object* get(ObjectId id);  // nullptr when removed or unknown
  const Object* get(ObjectId id) const;
  ObjectHandle handle(ObjectId id) const { return ObjectHandle(world_, id); }
  World* world() const { return world_; }
  size_t live_count() const { return live_; }
  std::vector<ObjectId> ids() const;                           // live objects, ascending
  ObjectId next_id() const { return next_id_; }                // ids only grow
  ObjectId player_object(std::string_view player_name) const;  // 0 when none
  // The live player objects within `radius` of p (distance at most radius), ascending id:
  // no lookup by id, so that creatures may ask every step.
  std::vector<ObjectId> players_within(Vec3 p, double radius) const;
  template <class Fn>  // fn(const Object&) for each live player object, ascending id
  void for_each_player(Fn&& fn) const {
    for (const Object* o : players_)
      if (!o->removed) fn(*o);
  }

  // ---- changes ----
  void set_pos(ObjectId id, Vec3 p);  // children follow
  void remove(ObjectId id);           // children are detached
  // Entities, `immortal` ones too (that group only stops punch damage): at or below 0
  // on_death runs and it is removed. Players: handed to on_player_hp when set, else stored
  // clamped to 0..hp_max.
  void set_hp(ObjectId id, int hp, const std::string& reason = "set_hp", ObjectHandle source = {});
  // Stores a health value without any rule (the players module applies its own).
  void store_hp(ObjectId id, int hp);
  // The punch rule: the target's punch handling sees the completed record first; unless it
  // handled the punch, the damage is taken where the target is not `immortal`. Answers the
  // computed damage (0 when the target is gone).
  int punch(ObjectId target, const PunchSpec& spec);
  void right_click(ObjectId target, ObjectHandle clicker);
  // Seconds since `puncher` last punched `target` (a large value the first time); records
  // the current time when `record` is set.
  double time_since_last_punch(ObjectId puncher, ObjectId target, bool record = true);
  // Refused (false) for a missing object, itself or a loop of attachments. The offset is in
  // tenths of a node (the scale models are made in) and turns with the parent's yaw.
  bool set_attach(ObjectId child, ObjectId parent, const std::string& bone = "", Vec3 position = {},
                  Vec3 rotation = {}, bool forced_visible = false);
  void set_detach(ObjectId child);
  void mark_changed(ObjectId id, ObjectEvent::Kind kind);

  // ---- the step ----
  // Objects in id order: movement and collision, then their step callback. Objects spawned
  // during the step wait for the next one; objects in inactive blocks are frozen.
  void step(double dtime);
  // Destroys the objects removed since the last call and reports property changes.
  void end_step();
  double clock() const { return clock_; }  // seconds stepped so far

  // Moves one object by its velocity and acceleration over dtime with collisions (public for
  // the benchmarks and for modules that move objects themselves).
  MoveResult move(Object& obj, double dtime);

  // ---- queries (ascending id order, removed objects left out) ----
  std::vector<ObjectId> objects_within(Vec3 p, double radius) const;
  std::vector<ObjectId> objects_in_box(Vec3 a, Vec3 b) const;  // corners in any order
  int count_in_block(Pos blockpos) const;
  int count_around_block(Pos blockpos) const;  // the block and its 26 neighbours

  // ---- blocks unloading and loading ----
  // Saved entities (static_save) of the block go into its static objects with their saved
  // text; all its entities are removed. Players stay.
  void deposit_block_objects(MapBlock& block);
  // Spawns the block's static objects again with the seconds they spent unloaded. Entries of
  // unknown types or at positions outside the map stay in the block so that nothing saved is
  // lost.
  void activate_block_objects(MapBlock& block, double dtime_unloaded);
  // The saved form of the block's saved entities without removing them (saving a block that
  // stays loaded), in id order. With `reuse`, an entity whose digest has not changed since its
  // text was made gives that text, and a block none of whose entities came, went or was found
  // changed by mark_changed_entity_blocks since its last list gives that list again.
  SharedObjects collect_block_objects(Pos blockpos, bool reuse = false);
  // Marks the blocks of the saved entities that may save differently from their last
  // collected text: moved, digest changed, or without a digest; with `all`, every one.
  void mark_changed_entity_blocks(bool all);
  // Makes ahead the saved texts of a `share` of the saved entities (a pass over all of them
  // spread over the calls), at most `max_texts` of them, so that a round finds most of them
  // ready: only those whose digest changed since their text was made.
  void prepare_saved_texts(double share, size_t max_texts);
  // The lists collect_block_objects gave that are no longer kept (for freeing elsewhere).
  std::vector<SharedObjects> take_retired_lists() { return std::exchange(retired_, {}); }

  // ---- pointing ----
  // The first pointable node (liquids too when asked) or object along the segment.
  PointedThing raycast(Vec3 from, Vec3 to, bool objects, bool liquids, ObjectId exclude = 0) const;

  // ---- hooks set by higher modules ----
  // Whether objects in a block step; unset: the block is loaded.
  std::function<bool(Pos blockpos)> block_active;
  std::function<void(ObjectId player, int new_hp, const std::string& reason, ObjectHandle source)>
      on_player_hp;
  // Answers true when it handled the punch of a player.
  std::function<bool(ObjectId player, const Punch& punch)> on_player_punch;
  std::function<void(ObjectId player, ObjectHandle clicker)> on_player_right_click;
  // The name of what a player wields ("" for an empty hand): a punch's default weapon.
  // Unset, or for entities, the weapon is "".
  std::function<std::string(ObjectId player)> wielded_item_name;
  std::function<void(const ObjectEvent&)> event_sink;

 private:
  struct Cell {
    std::vector<Object*> objects;
    // The saved form last collected, while no entity of the cell has changed since.
    SharedObjects saved;
  };

  Object* add_object(std::unique_ptr<Object> obj);
  void index_insert(Object& o);
  void index_erase(Object& o);
  void index_update(Object& o);
  void place(Object& o, Vec3 p);  // moves, updates the index, carries children
  void kill_entity(Object& o, ObjectHandle killer);
  void report_error(const std::string& what, const Object& o, const char* err);
  bool frozen(const Object& o) const;
  std::vector<ObjectId> block_entities(Pos blockpos) const;
  // The cell's entities (players left out), by id.
  static std::vector<Object*> cell_entities(const Cell& cell);
  // Starts fetching what a walk over objects_ reads of the objects a little after `i`.
  void fetch_ahead(size_t i) const;
  // With `keep`, the text made is kept for reuse; with `reuse`, a kept one is given while the
  // digest holds.
  std::optional<StaticObject> saved_form(Object& o, bool keep, bool reuse);
  std::optional<uint64_t> digest_of(Object& o);
  void forget_saved_list(const Object& o);  // its cell's collected list is out of date
  void retire(SharedObjects& list) {
    if (list) retired_.push_back(std::move(list));  // leaves `list` empty
  }
  std::vector<SharedObjects> retired_;
  size_t prepare_cursor_ = 0;
  // Numbers the changed-entity checks; moves on with every step too, so that a digest found
  // by a check is taken again only by the saving that follows it at once.
  uint64_t check_serial_ = 1;  // above every object's checked_at at first
  void gather(const Object& self, const Aabb& region);
  void sweep(Object& o, double dt, MoveResult& mr);
  void move_into(Object& o, double dtime, MoveResult& mr);
  void turn(Object& o, double dtime);
  template <class F>
  void for_each_in_cells(Pos min_node, Pos max_node, F&& f) const;
  Log* log() const;

  Map& map_;
  const Registry& registry_;
  Random& random_;
  World* world_ = nullptr;
  Log* log_ = nullptr;

  std::map<std::string, EntityTypeDef, std::less<>> types_;
  std::map<std::string, std::string, std::less<>> type_package_;
  std::map<std::string, std::string, std::less<>> aliases_;

  std::vector<std::unique_ptr<Object>> objects_;  // ascending id, removed ones until end_step
  std::unordered_map<ObjectId, Object*> by_id_;
  // The last object looked up: an entity's step asks for itself many times in a row.
  mutable ObjectId last_id_ = 0;
  mutable Object* last_ = nullptr;
  std::vector<Object*> players_;  // ascending id, until their objects are destroyed
  ObjectId next_id_ = 1;
  size_t live_ = 0;
  bool pending_destroy_ = false;
  double clock_ = 0;

  std::unordered_map<int64_t, Cell> cells_;
  std::unique_ptr<CollisionShapes> shapes_;
  std::vector<ObjectId> dirty_;     // objects whose properties changed this step
  std::vector<Aabb> boxes_;         // movement scratch: obstacles
  std::vector<Collision> box_src_;  // what each obstacle is
  MoveResult scratch_;
};

template <class F>
void ObjectManager::for_each_in_cells(Pos min_node, Pos max_node, F&& f) const {
  // The same pull as the index's keys (object_cell), so that nothing indexed is skipped.
  Pos lo = block_of(onto_map_edge(min_node)), hi = block_of(onto_map_edge(max_node));
  int64_t span = int64_t(hi.x - lo.x + 1) * (hi.y - lo.y + 1) * (hi.z - lo.z + 1);
  if (span <= 0) return;
  if (size_t(span) > cells_.size()) {
    // A huge area: visiting the occupied cells is cheaper than the empty ones.
    for (const auto& [key, cell] : cells_) {
      Pos bp = block_from_key(key);
      if (bp.x < lo.x || bp.x > hi.x || bp.y < lo.y || bp.y > hi.y || bp.z < lo.z || bp.z > hi.z)
        continue;
      for (const Object* o : cell.objects) f(*o);
    }
    return;
  }
  for (int32_t z = lo.z; z <= hi.z; ++z)
    for (int32_t y = lo.y; y <= hi.y; ++y)
      for (int32_t x = lo.x; x <= hi.x; ++x) {
        auto it = cells_.find(block_key({x, y, z}));
        if (it == cells_.end()) continue;
        for (const Object* o : it->second.objects) f(*o);
      }
}

}  // namespace engine
