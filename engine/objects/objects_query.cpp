// The spatial index (a hash of map-block-sized cells), queries, per-block counts, saving
// objects into unloading blocks and back, and the pointing ray.
#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

#include "engine/core/log.h"
#include "engine/map/map.h"
#include "engine/objects/collision.h"
#include "engine/objects/objects.h"

namespace engine {

namespace {

bool finite(Vec3 v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

int64_t cell_of(Vec3 p) {
  return block_key(block_of(object_cell(p)));
}

// A loaded block is saved with the saved entities inside it, so one arriving or leaving
// changes what the block must save.
void note_saved_entity(Map& map, const Object& o) {
  // Reads o.cell, so it marks the block the object is filed under: the old one when called from
  // index_erase, the new one from index_insert. A block that is not loaded is passed over.
  if (o.is_player || !o.entity || !o.props.static_save) return;
  if (MapBlock* b = map.get_block(block_from_key(o.cell))) b->mark_modified(MOD_OBJECTS);
}

}  // namespace

// ---- index ----

void ObjectManager::index_insert(Object& o) {
  // The cell comes from the current position and is remembered in the object, because index_erase
  // has to find it after the position has changed.
  o.cell = cell_of(o.pos);
  Cell& cell = cells_[o.cell];
  // The collected list no longer matches the cell's contents once an object joins.
  retire(cell.saved);
  auto& list = cell.objects;
  o.cell_slot = uint32_t(list.size());
  list.push_back(&o);
  note_saved_entity(map_, o);
}

// Takes the object out of its cell in constant time by moving the last entry into its slot:
// erasing B from [A, B, C] leaves [A, C] with C at slot 1. The order inside a cell therefore means
// nothing, and callers sort by id.
void ObjectManager::index_erase(Object& o) {
  auto it = cells_.find(o.cell);
  if (it == cells_.end()) return;
  retire(it->second.saved);
  auto& list = it->second.objects;
  if (o.cell_slot < list.size() && list[o.cell_slot] == &o) {
    Object* last = list.back();
    list[o.cell_slot] = last;
    last->cell_slot = o.cell_slot;
    list.pop_back();
  }
  // Empty cells are dropped, so that cells_.size() counts occupied ones; for_each_in_cells relies
  // on that to choose the cheaper walk.
  if (list.empty()) cells_.erase(it);
  note_saved_entity(map_, o);
}

// To be called after pos has changed. Within the same cell nothing is touched, not even the
// collected list; such a move is noticed later by comparing pos with check.saved_pos. A removed
// object is not filed again.
void ObjectManager::index_update(Object& o) {
  if (o.removed) return;
  int64_t c = cell_of(o.pos);
  if (c == o.cell) return;
  index_erase(o);
  index_insert(o);
}

// ---- queries ----

std::vector<ObjectId> ObjectManager::objects_within(Vec3 p, double radius) const {
  std::vector<ObjectId> out;
  // Written as a negation so that a NaN radius is refused along with negative ones.
  if (!finite(p) || !(radius >= 0)) return out;
  radius = std::min(radius, 1e6);
  double r2 = radius * radius;
  Vec3 r{radius, radius, radius};
  // The cells give only candidates; the squared distance decides, and an object exactly at the
  // radius counts.
  for_each_in_cells(object_node(p - r), object_node(p + r), [&](const Object& o) {
    Vec3 d = o.pos - p;
    if (d.dot(d) <= r2) out.push_back(o.id);
  });
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<ObjectId> ObjectManager::objects_in_box(Vec3 a, Vec3 b) const {
  std::vector<ObjectId> out;
  if (!finite(a) || !finite(b)) return out;
  Vec3 lo{std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  Vec3 hi{std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  // Whole cells are visited, so each position is compared again; the faces of the box belong to
  // it.
  for_each_in_cells(object_node(lo), object_node(hi), [&](const Object& o) {
    const Vec3& q = o.pos;
    if (q.x >= lo.x && q.x <= hi.x && q.y >= lo.y && q.y <= hi.y && q.z >= lo.z && q.z <= hi.z)
      out.push_back(o.id);
  });
  std::sort(out.begin(), out.end());
  return out;
}

// Players are counted along with entities.
int ObjectManager::count_in_block(Pos blockpos) const {
  auto it = cells_.find(block_key(blockpos));
  return it == cells_.end() ? 0 : int(it->second.objects.size());
}

int ObjectManager::count_around_block(Pos blockpos) const {
  int n = 0;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) n += count_in_block(blockpos + Pos{dx, dy, dz});
  return n;
}

// ---- blocks unloading and loading ----

std::vector<Object*> ObjectManager::cell_entities(const Cell& cell) {
  std::vector<Object*> out;
  for (Object* o : cell.objects)
    if (!o->is_player && o->entity) out.push_back(o);
  std::sort(out.begin(), out.end(), [](const Object* a, const Object* b) { return a->id < b->id; });
  return out;
}

// Ids instead of pointers, so that the caller can look each one up again and notice one removed in
// the meantime.
std::vector<ObjectId> ObjectManager::block_entities(Pos blockpos) const {
  std::vector<ObjectId> ids;
  auto it = cells_.find(block_key(blockpos));
  if (it == cells_.end()) return ids;
  for (const Object* o : cell_entities(it->second)) ids.push_back(o->id);
  return ids;
}

// Needs an entity to be present. A digest that fails is reported and comes back empty, which the
// callers treat as changed.
std::optional<uint64_t> ObjectManager::digest_of(Object& o) {
  try {
    return o.entity->saved_digest();
  } catch (const std::exception& e) {
    report_error("saved_digest", o, e.what());
    return std::nullopt;
  }
}

// Gives nothing for objects that are not saved. With `keep`, the digest, text and position are
// remembered so that later rounds can tell whether anything changed.
std::optional<StaticObject> ObjectManager::saved_form(Object& o, bool keep, bool reuse) {
  if (!o.props.static_save || !o.entity) return std::nullopt;
  std::optional<uint64_t> digest;
  // A digest found by the check just made is used again instead of asking the entity twice.
  if (keep) digest = o.check.checked_at == check_serial_ ? o.check.checked_digest : digest_of(o);
  // Cleared first, so that a save that fails leaves no digest behind and the next check marks the
  // block again.
  o.check.saved_digest.reset();
  if (reuse && digest && digest == o.text_digest) {
    o.check.saved_digest = digest;
    o.check.saved_pos = o.pos;
    return StaticObject{o.name, o.pos, o.saved_text};
  }
  std::string data;
  // Cleared before on_save runs: if that throws, the old text must not pass for a current one.
  o.text_digest.reset();
  try {
    data = o.entity->on_save();
    // The digest was taken before the text. If on_save itself changes the entity, the next digest
    // differs and the text is made again.
    if (digest) {
      o.saved_text = data;
      o.text_digest = o.check.saved_digest = digest;
      o.check.saved_pos = o.pos;
    }
  } catch (const std::exception& e) {
    // Saved without its data rather than not at all.
    report_error("on_save", o, e.what());
  }
  return StaticObject{o.name, o.pos, std::move(data)};
}

void ObjectManager::prepare_saved_texts(double share, size_t max_texts) {
  const size_t n = objects_.size();
  if (n == 0 || !(share > 0)) return;
  // Counts list entries looked at, skipped ones included, and rounds up: a quarter of 10 objects
  // is 3, so even a tiny share makes progress.
  size_t count = std::min(n, size_t(std::ceil(double(n) * std::min(share, 1.0)))), made = 0;
  for (size_t k = 0; k < count && made < max_texts; ++k) {
    // The cursor lives on between calls and starts over at the end; the list may also have shrunk
    // since the last call.
    if (prepare_cursor_ >= n) prepare_cursor_ = 0;
    Object& o = *objects_[prepare_cursor_++];
    if (o.removed || o.is_player || !o.entity || !o.props.static_save) continue;
    try {
      std::optional<uint64_t> digest = o.entity->saved_digest();
      // Only the text is prepared here. check.saved_digest stays as it was, because the block has
      // not collected this text yet and must still be found changed.
      if (!digest || digest == o.text_digest) continue;
      ++made;
      o.text_digest.reset();
      o.saved_text = o.entity->on_save();
      o.text_digest = digest;
    } catch (const std::exception&) {
      // Left to the round, which makes the text itself and reports what fails.
      o.text_digest.reset();
    }
  }
}

// Gives null when nothing is filed under the block, and an empty list when none of what is there
// gets saved.
SharedObjects ObjectManager::collect_block_objects(Pos blockpos, bool reuse) {
  const int64_t key = block_key(blockpos);
  auto it = cells_.find(key);
  if (it == cells_.end()) return nullptr;
  // The quickest way out: no entity is asked, so this relies on every change having retired the
  // list beforehand.
  if (reuse && it->second.saved) return it->second.saved;
  std::vector<Object*> entities = cell_entities(it->second);
  auto out = std::make_shared<std::vector<StaticObject>>();
  out->reserve(entities.size());
  // A text's making may run package code that removes objects: they stay in memory, marked,
  // until the end of a step.
  for (Object* o : entities)
    if (!o->removed)
      if (auto form = saved_form(*o, true, reuse)) out->push_back(std::move(*form));
  // Kept unless a text's making changed the cell (package code may spawn or move objects).
  it = cells_.find(key);
  // The list is kept only if each saved entity now in the cell has a digest from its last saving
  // and still stands where it was saved. One without a digest could change unnoticed, so its cell
  // is collected anew each time.
  bool same = it != cells_.end();
  if (same)
    for (const Object* o : it->second.objects)
      same = same && !o->removed && (o->is_player || !o->entity || !o->props.static_save ||
                                     (o->check.saved_digest && o->check.saved_pos == o->pos));
  if (same) {
    retire(it->second.saved);
    // Cell and caller share one vector; a later collection puts a new one in its place instead of
    // editing it.
    it->second.saved = out;
  }
  return out;
}

void ObjectManager::mark_changed_entity_blocks(bool all) {
  // By index: an entity's digest may run package code, which must not spawn into the list
  // under the loop (appended ones are new and marked by their spawning).
  const uint64_t check = ++check_serial_;
  for (size_t i = 0, n = objects_.size(); i < n; ++i) {
    fetch_ahead(i);
    if (i + 8 < n) __builtin_prefetch(&objects_[i + 8]->check);
    Object& o = *objects_[i];
    if (o.removed || o.is_player || !o.entity) continue;
    if (!o.props.static_save) {
      // No longer saved: its block is written again without it.
      if (o.check.saved_digest) {
        o.check.saved_digest.reset();
        forget_saved_list(o);
        map_.mark_modified(object_node(o.pos), MOD_OBJECTS);
      }
      continue;
    }
    // The position is compared first because it costs nothing; the digest is asked only of an
    // entity that has not moved. With `all`, no digest is asked for.
    if (!all && o.check.saved_digest && o.pos == o.check.saved_pos) {
      // Left with the check's number for saved_form, which can then skip asking again.
      o.check.checked_digest = digest_of(o);
      o.check.checked_at = check;
      if (o.check.checked_digest == o.check.saved_digest) continue;
    }
    forget_saved_list(o);
    map_.mark_modified(object_node(o.pos), MOD_OBJECTS);
  }
}

// Looks the cell up by the key stored in the object, the one it is filed under, whatever pos says
// now.
void ObjectManager::forget_saved_list(const Object& o) {
  auto it = cells_.find(o.cell);
  if (it != cells_.end()) retire(it->second.saved);
}

// Entries are appended to those already in the block, so saved objects that could not be spawned
// earlier are kept beside the new ones.
void ObjectManager::deposit_block_objects(MapBlock& block) {
  bool saved = false;
  for (ObjectId id : block_entities(block.pos())) {
    Object* o = get(id);
    if (!o) continue;  // an earlier one's save removed it
    // Nothing is kept for reuse, since the object goes away right after.
    if (auto so = saved_form(*o, false, false)) {
      block.objects_mut().push_back(std::move(*so));
      saved = true;
    }
    // Entities without static_save are removed too; they leave no entry behind.
    remove(id);
  }
  if (saved) block.mark_modified(MOD_OBJECTS);
}

void ObjectManager::activate_block_objects(MapBlock& block, double dtime_unloaded) {
  if (block.objects().empty()) return;
  // Taken out of the block before anything is spawned, as activation may run package code while
  // this loop is still going through the list.
  std::vector<StaticObject> list = std::move(block.objects_mut());
  block.objects_mut().clear();
  std::vector<StaticObject> kept;
  for (StaticObject& so : list) {
    if (!entity_type(so.name) || !finite(so.pos)) {
      if (Log* l = log())
        l->warning("keeping saved object of unknown type \"" + so.name + "\" at " +
                   pos_to_string(block.pos()));
      kept.push_back(std::move(so));
      continue;
    }
    // Out there it would never step nor be saved again.
    if (!object_in_map(so.pos)) {
      if (Log* l = log())
        l->warning("keeping saved object \"" + so.name + "\" of block " +
                   pos_to_string(block.pos()) + " at a position outside the map " +
                   pos_to_string(so.pos));
      kept.push_back(std::move(so));
      continue;
    }
    spawn_entity(so.pos, so.name, so.data, dtime_unloaded);
  }
  // The spawned entries live on as objects and are saved from there; only those that could not be
  // spawned go back into the block.
  block.objects_mut() = std::move(kept);
  block.mark_modified(MOD_OBJECTS);
}

// ---- pointing ----

PointedThing ObjectManager::raycast(Vec3 from, Vec3 to, bool objects, bool liquids,
                                    ObjectId exclude) const {
  PointedThing res;
  if (!finite(from) || !finite(to)) return res;
  shapes_->refresh_if_needed();
  // Hits are compared by t, the fraction of the way from `from` to `to`; infinity stands for no
  // hit yet.
  double best = std::numeric_limits<double>::infinity();
  Vec3 d = to - from;

  // Nodes: walk the cells the segment crosses, nearest first; cell n spans n-0.5..n+0.5.
  Pos cell = object_node(from);
  Pos last = object_node(to);
  // For each axis, t_next is the fraction at which the segment crosses the next cell border and
  // t_delta the fraction per cell. From x 0.2 to 4.2 the first border, 0.5, is crossed at 0.075,
  // and further ones follow every 0.25.
  int step[3];
  double t_next[3], t_delta[3];
  for (int k = 0; k < 3; ++k) {
    double dk = axis_of(d, k);
    double start = axis_of(from, k);
    int32_t c = k == 0 ? cell.x : k == 1 ? cell.y : cell.z;
    if (dk > 0) {
      step[k] = 1;
      t_next[k] = (c + 0.5 - start) / dk;
      t_delta[k] = 1 / dk;
    } else if (dk < 0) {
      step[k] = -1;
      t_next[k] = (c - 0.5 - start) / dk;
      t_delta[k] = -1 / dk;
    } else {
      // An axis without movement has its border at infinity, so it is not chosen while another
      // axis still moves.
      step[k] = 0;
      t_next[k] = t_delta[k] = std::numeric_limits<double>::infinity();
    }
  }
  // Each pass crosses one border, so this is ample even if rounding makes the walk miss `last`;
  // the cap bounds very long rays. From (0, 0, 0) to (4, 2, 0) it allows 21 passes.
  int budget =
      3 * (std::abs(last.x - cell.x) + std::abs(last.y - cell.y) + std::abs(last.z - cell.z)) + 3;
  budget = std::min(budget, 3000);
  for (int i = 0; i < budget; ++i) {
    if (auto n = map_.get_node(cell)) {
      bool want = shapes_->pointable(n->content) || (liquids && shapes_->liquid(n->content));
      if (want) {
        CollisionShapes::Shape s = shapes_->selection(*n);
        for (uint32_t b = 0; b < s.count; ++b) {
          double t;
          int axis, sign;
          // A node may have several boxes, and the nearest one hit decides the face.
          if (segment_box(from, to, s.boxes[b].offset(Vec3(cell)), t, axis, sign) && t < best) {
            best = t;
            res.type = PointedThing::Type::node;
            res.under = cell;
            res.above = cell;
            // `above` is the neighbour at the face that was hit: axis 1 with sign 1 turns (3, 0,
            // 5) into (3, 1, 5). Without an axis it stays equal to `under`.
            if (axis >= 0)
              (axis == 0 ? res.above.x : axis == 1 ? res.above.y : res.above.z) += sign;
            res.intersection = from + d * t;
          }
        }
        // Cells are visited in order along the segment, so the first one hit ends the walk; a cell
        // whose boxes are all missed lets the ray through.
        if (res.type == PointedThing::Type::node) break;
      }
    }
    if (cell == last) break;
    // Crosses the nearest border, one axis at a time; on equal fractions z goes before y and y
    // before x.
    int k =
        t_next[0] < t_next[1] ? (t_next[0] < t_next[2] ? 0 : 2) : (t_next[1] < t_next[2] ? 1 : 2);
    // The next border lies beyond the end of the segment.
    if (t_next[k] > 1) break;
    (k == 0 ? cell.x : k == 1 ? cell.y : cell.z) += step[k];
    t_next[k] += t_delta[k];
  }

  if (!objects) return res;
  Vec3 lo{std::min(from.x, to.x), std::min(from.y, to.y), std::min(from.z, to.z)};
  Vec3 hi{std::max(from.x, to.x), std::max(from.y, to.y), std::max(from.z, to.z)};
  // Selection boxes reach a little beyond an object's cell.
  Vec3 margin{3, 3, 3};
  ObjectId best_id = 0;
  for_each_in_cells(object_node(lo - margin), object_node(hi + margin), [&](const Object& o) {
    if (o.id == exclude || !o.props.pointable) return;
    // The selection box may have its corners in either order, so they are sorted before the test.
    const Aabb& sb = o.props.selectionbox;
    Aabb box{
        {std::min(sb.min.x, sb.max.x), std::min(sb.min.y, sb.max.y), std::min(sb.min.z, sb.max.z)},
        {std::max(sb.min.x, sb.max.x), std::max(sb.min.y, sb.max.y), std::max(sb.min.z, sb.max.z)}};
    double t;
    int axis, sign;
    if (!segment_box(from, to, box.offset(o.pos), t, axis, sign)) return;
    // An object must be strictly nearer than the node found above, so a tie goes to the node.
    // Between objects at the same distance the lower id wins, which keeps the answer independent
    // of the order of the cells.
    if (t < best || (t == best && best_id != 0 && o.id < best_id)) {
      best = t;
      best_id = o.id;
    }
  });
  if (best_id != 0) {
    // Cleared first, so that no node positions from the earlier hit remain in an object result.
    res = {};
    res.type = PointedThing::Type::object;
    res.object = handle(best_id);
    res.intersection = from + d * best;
  }
  return res;
}

}  // namespace engine
