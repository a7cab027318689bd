// The World facade over the map: node access with the node callbacks, metadata, timers,
// searches, bulk buffers, light, kept-loaded blocks and line of sight.
#include <exception>
#include <string>

#include "engine/content/registry.h"
#include "engine/core/log.h"
#include "engine/inventory/metadata.h"
#include "engine/map/light.h"
#include "engine/map/map.h"
#include "engine/server/world.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// Nested set_node calls (a construction that sets nodes that construct ...) stop here.
constexpr int kMaxSetNodeDepth = 64;

// Runs a node callback; a throwing callback is logged with the node and position and skipped.
template <class Fn>
void guarded(World& w, const char* what, const std::string& node, Pos p, Fn&& fn) {
  // The exception ends here so that the caller's remaining steps still run. A failing construction
  // is logged in the form "on_construction of mt:bad at (3,4,5) failed: boom".
  try {
    fn();
  } catch (const std::exception& e) {
    w.log().error(std::string(what) + " of " + node + " at " + pos_to_string(p) +
                  " failed: " + e.what());
  } catch (...) {
    w.log().error(std::string(what) + " of " + node + " at " + pos_to_string(p) +
                  " failed: unknown error");
  }
}

// r.counts runs parallel to names, so index k joins the two. Indexing the map creates a missing
// entry at 0, which keeps a name without hits in the result, and a name listed twice gets the sum
// of both its counts.
FoundNodes to_found(const NodeSearchResult& r, const std::vector<std::string>& names) {
  FoundNodes out;
  out.positions = r.positions;
  for (size_t k = 0; k < names.size(); ++k) out.counts[names[k]] += r.counts[k];
  return out;
}

}  // namespace

Map& World::map() {
  return *impl_->map;
}

Node World::get_node(Pos p) const {
  return impl_->map->get_node_or_ignore(p);
}

std::optional<Node> World::get_node_if_loaded(Pos p) const {
  return impl_->map->get_node(p);
}

// The steps run in a fixed order: on_destruction while the old node is still there, clearing of
// metadata and timer, the write, on_construction of the new node, then after_destruction of the
// old one. Each callback may call set_node again, also on p itself.
bool World::set_node(Pos p, Node n) {
  Map& m = *impl_->map;
  std::optional<Node> old = m.get_node(p);
  if (!old || n.content == CONTENT_IGNORE) return false;
  // nested_writes is the number of set_node calls already running on this map. Calls that find 0
  // to 63 go ahead, and one that finds 64 is refused before it has changed anything.
  if (m.nested_writes >= kMaxSetNodeDepth) {
    log().error("set_node nested more than " + std::to_string(kMaxSetNodeDepth) + " deep at " +
                pos_to_string(p) + ": " + node_name(n) + " not set");
    return false;
  }
  // Counting in a constructor and destructor takes the level back on every way out, including the
  // early return below. A level left behind would use up the limit for later writes.
  struct Depth {
    int& d;
    explicit Depth(int& v) : d(v) { ++d; }
    ~Depth() { --d; }
  } depth(m.nested_writes);

  const NodeDef& old_def = def(old->content);
  const std::string& old_name = node_name(old->content);
  if (old_def.on_destruction)
    guarded(*this, "on_destruction", old_name, p, [&] { old_def.on_destruction(*this, p); });
  // The destruction callback may have unloaded the block.
  if (!m.is_loaded(p)) return false;
  // Clearing comes after on_destruction, so that callback can still read the metadata and timer,
  // and before on_construction, so what the new node sets up is kept.
  m.remove_meta(p);
  m.timer_stop(p);
  m.set_node_raw(p, n);
  const NodeDef& new_def = def(n.content);
  if (new_def.on_construction)
    guarded(*this, "on_construction", node_name(n.content), p,
            [&] { new_def.on_construction(*this, p); });
  // `old` is a copy taken before the write, so the callback gets the replaced node although the
  // cell no longer holds it, even if on_construction has changed the cell again.
  if (old_def.after_destruction)
    guarded(*this, "after_destruction", old_name, p,
            [&] { old_def.after_destruction(*this, p, *old); });
  // A callback that threw does not change the answer, because guarded has already dealt with it.
  return true;
}

bool World::set_node(Pos p, std::string_view name, uint8_t state) {
  return set_node(p, make_node(name, state));
}

bool World::swap_node(Pos p, Node n) {
  Map& m = *impl_->map;
  // No depth check is needed, since a swap runs no callbacks and so cannot nest.
  if (!m.is_loaded(p) || n.content == CONTENT_IGNORE) return false;
  return m.set_node_raw(p, n);
}

bool World::swap_node(Pos p, std::string_view name, uint8_t state) {
  return swap_node(p, make_node(name, state));
}

bool World::remove_node(Pos p) {
  // Removal is a set_node to air, so the old node's callbacks run and its metadata and timer go.
  return set_node(p, Node{CONTENT_AIR, 0, 0});
}

bool World::set_node_raw(Pos p, Node n) {
  return impl_->map->set_node_raw(p, n);
}

bool World::is_loaded(Pos p) const {
  return impl_->map->is_loaded(p);
}

NodeMeta* World::meta(Pos p) {
  // The flag asks for the metadata to be created when the cell has none; find_meta is the way to
  // look without creating.
  return impl_->map->meta(p, true);
}

const NodeMeta* World::find_meta(Pos p) const {
  return impl_->map->find_meta(p);
}

void World::timer_start(Pos p, double timeout) {
  // Elapsed time begins at 0, so starting a running timer again begins its count anew.
  impl_->map->timer_set(p, timeout, 0);
}

void World::timer_set(Pos p, double timeout, double elapsed) {
  impl_->map->timer_set(p, timeout, elapsed);
}

void World::timer_stop(Pos p) {
  impl_->map->timer_stop(p);
}

double World::timer_timeout(Pos p) const {
  const NodeTimer* t = impl_->map->timer(p);
  // A cell without a timer has no record. A 0 from here or from timer_elapsed does not show by
  // itself that no timer exists; timer_started does.
  return t ? t->timeout : 0;
}

double World::timer_elapsed(Pos p) const {
  const NodeTimer* t = impl_->map->timer(p);
  return t ? t->elapsed : 0;
}

bool World::timer_started(Pos p) const {
  return impl_->map->timer(p) != nullptr;
}

std::optional<Pos> World::find_node_near(Pos center, int radius,
                                         const std::vector<std::string>& names,
                                         bool include_center) const {
  return impl_->map->find_node_near(center, radius, names, include_center);
}

FoundNodes World::find_nodes_in_area(Pos a, Pos b, const std::vector<std::string>& names) const {
  return to_found(impl_->map->find_nodes_in_area(a, b, names), names);
}

FoundNodes World::find_nodes_in_area_under_air(Pos a, Pos b,
                                               const std::vector<std::string>& names) const {
  return to_found(impl_->map->find_nodes_in_area_under_air(a, b, names), names);
}

MapBuffer World::read_buffer(Pos a, Pos b) {
  // The false asks the map not to generate what is missing. The buffer covers whole blocks: a
  // request for (2,2,2) alone gives (0,0,0) to (15,15,15).
  return impl_->map->read_buffer(a, b, false);
}

void World::write_buffer(MapBuffer& buf) {
  impl_->map->write_buffer(buf);
}

std::optional<int> World::light_at(Pos p, std::optional<double> tod) const {
  // A given time of 0.0 is midnight and is used as such, because presence is tested and not the
  // value.
  return impl_->map->light_at(p, day_night_ratio(tod ? *tod : time_of_day()));
}

bool World::keep_loaded(Pos p) {
  // The hold is on the block, so any position inside it can release it later: (40,2,3) stands for
  // block (2,0,0).
  return impl_->map->keep_loaded(block_of(p));
}

void World::release_loaded(Pos p) {
  impl_->map->release_loaded(block_of(p));
}

std::vector<Pos> World::kept_loaded_blocks() const {
  return impl_->map->kept_loaded_blocks();
}

std::pair<bool, std::optional<Pos>> World::line_of_sight(Vec3 a, Vec3 b) const {
  return impl_->map->line_of_sight(a, b);
}

std::pair<bool, std::optional<Pos>> World::line_of_sight(Vec3 a, Vec3 b, double step) const {
  return impl_->map->line_of_sight(a, b, step);
}

}  // namespace engine
