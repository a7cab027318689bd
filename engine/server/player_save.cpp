// The saved player record: position, look, health, breath, selected slot and the inventory
// lists with their sizes, as the engine's text form of a table. Reading checks every type and
// range and refuses the whole record on any fault.
#include <cmath>
#include <set>

#include "engine/core/value.h"
#include "engine/map/database.h"
#include "engine/map/persistence.h"
#include "engine/objects/objects.h"
#include "engine/server/players.h"
#include "engine/server/world_impl.h"

namespace engine {

namespace {

// parse_player accepts exactly this number, so raising it refuses existing records unless reading
// the old form is added.
constexpr int RECORD_VERSION = 1;
constexpr double COORD_LIMIT = 31000 * 2;  // a little past the usable map
constexpr int MAX_LISTS = 64;
constexpr int MAX_LIST_SIZE = 1024;

Value vec_value(Vec3 v) {
  Value t = Value::table();
  t["x"] = v.x;
  t["y"] = v.y;
  t["z"] = v.z;
  return t;
}

// Both ends are allowed. NaN needs the isfinite test, because it would pass both comparisons.
std::optional<double> number_in(const Value& v, double lo, double hi) {
  auto n = v.to_number();
  if (!n || !std::isfinite(*n) || *n < lo || *n > hi) return std::nullopt;
  return n;
}

// 3.0 is read as 3 while 3.5 is refused. The range check comes first, so the cast to int cannot
// overflow.
std::optional<int> whole_in(const Value& v, int lo, int hi) {
  auto n = number_in(v, lo, hi);
  if (!n || *n != std::floor(*n)) return std::nullopt;
  return int(*n);
}

}  // namespace

// The keys written here are the ones parse_player asks for, so a change on one side needs the same
// change on the other.
std::string serialize_player(const PlayerSaved& s) {
  Value t = Value::table();
  t["version"] = RECORD_VERSION;
  t["pos"] = vec_value(s.pos);
  t["yaw"] = s.yaw;
  t["pitch"] = s.pitch;
  t["hp"] = s.hp;
  t["breath"] = s.breath;
  t["wield_index"] = s.wield_index;
  Value lists = Value::table();
  for (const InventoryList& l : s.lists) {
    Value lv = Value::table();
    lv["name"] = l.name;
    lv["width"] = l.width;
    lv["size"] = l.size();
    Value items = Value::table();
    // Empty stacks are written too: the place in items is the slot, and parse_player wants as many
    // items as the size says.
    for (const ItemStack& st : l.stacks) items.push_back(st.to_string());
    lv["items"] = std::move(items);
    lists.push_back(std::move(lv));
  }
  t["lists"] = std::move(lists);
  return serialize(t);
}

bool parse_player(std::string_view text, PlayerSaved& out) {
  // Caps the input at 4 MiB and the nesting at 8 levels. The record itself needs four: record,
  // lists, one list, its items.
  ParseLimits limits;
  limits.max_size = 4u << 20;
  limits.max_depth = 8;
  auto parsed = deserialize(text, limits);
  if (!parsed || !parsed->is_table()) return false;
  const Value& t = *parsed;
  // A missing or malformed version gives no value, which also differs from the number and is
  // refused.
  if (whole_in(t["version"], 1, RECORD_VERSION) != RECORD_VERSION) return false;
  // Filled on the side and moved to out at the very end, so a refused record leaves out untouched.
  PlayerSaved s;
  const Value& pos = t["pos"];
  auto x = number_in(pos["x"], -COORD_LIMIT, COORD_LIMIT);
  auto y = number_in(pos["y"], -COORD_LIMIT, COORD_LIMIT);
  auto z = number_in(pos["z"], -COORD_LIMIT, COORD_LIMIT);
  auto yaw = number_in(t["yaw"], -1e6, 1e6);
  auto pitch = number_in(t["pitch"], -1e6, 1e6);
  auto hp = whole_in(t["hp"], 0, 65535);
  auto breath = whole_in(t["breath"], 0, 65535);
  // The highest slot of the largest allowed list is 1023. Whether it fits the player's actual list
  // is left to restore.
  auto wield = whole_in(t["wield_index"], 0, MAX_LIST_SIZE - 1);
  if (!x || !y || !z || !yaw || !pitch || !hp || !breath || !wield) return false;
  s.pos = {*x, *y, *z};
  s.yaw = *yaw;
  s.pitch = *pitch;
  s.hp = *hp;
  s.breath = *breath;
  s.wield_index = *wield;
  const Value& lists = t["lists"];
  if (!lists.is_table() || lists.size() > size_t(MAX_LISTS) || lists.count() != lists.size())
    return false;
  for (const Value& lv : lists.array()) {
    InventoryList l;
    auto name = lv["name"].to_string();
    auto width = whole_in(lv["width"], 0, MAX_LIST_SIZE);
    auto size = whole_in(lv["size"], 0, MAX_LIST_SIZE);
    const Value& items = lv["items"];
    if (!name || name->empty() || !width || !size || !items.is_table() ||
        items.count() != items.size() || items.size() != size_t(*size))
      return false;
    // Two lists of one name would both be restored into the same inventory list, so the record is
    // refused.
    for (const auto& other : s.lists)
      if (other.name == *name) return false;
    l.name = *name;
    l.width = *width;
    for (const Value& iv : items.array()) {
      auto str = iv.to_string();
      if (!str) return false;
      ItemStack st = ItemStack::parse(*str);
      if (st.empty() && !str->empty()) return false;  // an item string that does not read
      l.stacks.push_back(std::move(st));
    }
    s.lists.push_back(std::move(l));
  }
  out = std::move(s);
  return true;
}

// Position and health are kept in the object, the rest in the player record. If the object is
// gone, those two keep the defaults of PlayerSaved.
PlayerSaved PlayerManager::snapshot(const Player& p) const {
  PlayerSaved s;
  if (const Object* o = w_.impl().objects->get(p.object)) {
    s.pos = o->pos;
    s.hp = o->hp;
  }
  s.yaw = p.yaw;
  s.pitch = p.pitch;
  s.breath = p.breath;
  s.wield_index = p.wield_index;
  s.lists = p.inventory.lists();
  return s;
}

// Position and health go back through the references because they belong to the object, not to p.
// Health and breath are cut to the current maximum, since parse_player accepts up to 65535.
void PlayerManager::restore(Player& p, const PlayerSaved& s, Vec3& pos, int& hp) {
  pos = s.pos;
  hp = std::min(s.hp, PLAYER_HP_MAX);
  p.yaw = s.yaw;
  p.pitch = s.pitch;
  p.breath = std::min(s.breath, PLAYER_BREATH_MAX);
  p.wield_index = s.wield_index;
  // Touches only the lists named in the record; other lists of the inventory stay as they are.
  for (const InventoryList& l : s.lists) {
    p.inventory.set_size(l.name, l.size());
    p.inventory.set_width(l.name, l.width);
    p.inventory.set_list(l.name, l.stacks);
  }
  // Checked after the lists have their restored sizes: slot 10 in a list of 8 falls back to 0.
  if (p.wield_index >= std::max(p.inventory.get_size(p.wield_list), 1)) p.wield_index = 0;
}

std::optional<std::string> PlayerManager::load_record(const std::string& name) {
  // A record saved this run may not be written yet: it is the newest.
  if (auto it = records_.find(name); it != records_.end()) return it->second;
  if (Database* db = w_.impl().db.get()) return db->load_player(name);
  return std::nullopt;
}

// Puts an unreadable record aside as "ann.damaged", then "ann.damaged.2" and so on, and reports
// the name in kept_as. A copy with the same text is reused, so repeated attempts do not pile up.
// On false, the caller cannot count on a copy.
bool PlayerManager::keep_damaged_record(const std::string& name, const std::string& text,
                                        std::string& kept_as) {
  Database* db = w_.impl().db.get();
  std::set<std::string, std::less<>> taken;
  const std::string base = name + ".damaged";
  auto note = [&](const std::string& n) {
    if (n.compare(0, base.size(), base) == 0) taken.insert(n);
  };
  if (db) {
    std::optional<std::vector<std::string>> all = db->list_players();
    if (!all) return false;  // which names are free is not known
    for (const std::string& n : *all) note(n);
  }
  // Copies kept this run may not be written yet.
  for (const auto& [n, r] : records_) note(n);
  // One more name is tried than there are taken ones, so a free one turns up: with "ann.damaged"
  // and "ann.damaged.2" taken, the third try is free.
  for (size_t i = 1; i <= taken.size() + 1; ++i) {
    std::string aside = i == 1 ? base : base + "." + std::to_string(i);
    if (taken.count(aside)) {
      if (load_record(aside) == text) {
        kept_as = aside;
        return true;
      }
      continue;
    }
    kept_as = aside;
    // Noted at once, so a call before the write already sees the name as taken.
    records_[aside] = text;
    // Written by the next save round, with the records of its moment.
    if (Persistence* ps = w_.impl().persistence.get())
      ps->put_row("player " + aside,
                  [aside, text](Database& d) { return d.save_player(aside, text); });
    else if (db)
      return db->save_player(aside, text);
    return true;
  }
  return false;
}

bool PlayerManager::save(const Player& p) {
  std::string text = serialize_player(snapshot(p));
  if (Persistence* ps = w_.impl().persistence.get())
    ps->put_row("player " + p.name, [name = p.name, text](Database& db) {
      return db.save_player(name, text);
    });
  // Moved only after the write has its own copy of the text. load_record answers from here until
  // the row reaches the database.
  records_[p.name] = std::move(text);
  return true;
}

bool PlayerManager::save_all() {
  // With a database the next round takes every connected player anyway.
  if (w_.impl().persistence) return true;
  // Without persistence, save just keeps the text in records_, so a player who returns during this
  // run is restored from memory.
  for (auto& p : players_) save(*p);
  return true;
}

// Makes one write per connected player. Each holds its own name and snapshot and no pointer to the
// player, who may change or leave before it runs.
std::vector<RowWrite> PlayerManager::round_rows() const {
  std::vector<RowWrite> rows;
  rows.reserve(players_.size());
  // Copies now; the text is made on the writer thread.
  for (const auto& p : players_)
    rows.push_back([name = p->name, saved = snapshot(*p)](Database& db) {
      return db.save_player(name, serialize_player(saved));
    });
  return rows;
}

}  // namespace engine
