// The containers, their files and the save rule.
#include <string>

#include "engine/core/log.h"
#include "engine/server/players.h"
#include "mods/lirrow/lirrow.h"

namespace lirrow {

namespace {

constexpr int kMaxBadFiles = 10;
// The same limits serve the read and the trial read before a write, so a text that passes the
// check in save_result is also accepted by load_container.
constexpr engine::ParseLimits kLimits{.max_size = kMaxFileBytes, .max_depth = 64};

// Something worth writing: an entry that is not an empty table.
bool has_data(const engine::Value& container) {
  bool any = false;
  // Looks one level down only: {a = {}} has no data, while {a = {b = {}}} has, because a then
  // holds one entry.
  container.for_each([&](const engine::Value&, const engine::Value& v) {
    if (!v.is_table() || v.count() > 0) any = true;
  });
  return any;
}

// Moves an unreadable file aside, so that the next save cannot overwrite it.
void set_aside(engine::World& w, std::string_view id) {
  const std::string from = file_of(id);
  // A failed rename is taken as "name in use" and the next name is tried: "sam.bad", "sam.bad2"
  // and so on up to "sam.bad10".
  for (int i = 1; i <= kMaxBadFiles; ++i) {
    std::string to = from + ".bad";
    if (i > 1) to += std::to_string(i);
    if (w.rename_world_file(from, to)) {
      w.log().error("lirrow: " + from + " does not read back; kept as " + to);
      return;
    }
  }
  // From here on load_container gives nullptr for this id and save_result reports failed while
  // there is data, so the file is neither read again nor overwritten.
  state(w).blocked.emplace(id);
  w.log().error("lirrow: " + from + " does not read back and cannot be moved aside; " +
                std::string(id) + "'s data is not saved this run");
}

}  // namespace

State& state(engine::World& w) {
  return w.package_state<State>();
}

bool storable_id(std::string_view id) {
  return engine::valid_player_name(id);
}

std::string file_of(std::string_view id) {
  return "lirrow/" + std::string(id);
}

engine::Value* load_container(engine::World& w, std::string_view id) {
  // Checked before a path is built, so an id such as "../x" never reaches the file system.
  if (!storable_id(id) || state(w).blocked.count(id)) return nullptr;
  std::optional<std::string> text = w.read_world_file(file_of(id));
  if (!text) return nullptr;
  std::optional<engine::Value> v;
  // An oversized text is not parsed at all; v stays empty and takes the same way out as a parse
  // error.
  if (text->size() <= kMaxFileBytes) v = engine::deserialize(*text, kLimits);
  if (!v || !v->is_table()) {
    set_aside(w, id);
    return nullptr;
  }
  auto& data = state(w).data;
  auto it = data.find(id);
  if (it == data.end()) it = data.emplace(std::string(id), engine::Value()).first;
  it->second = std::move(*v);
  return &it->second;
}

engine::Value& get(engine::World& w, std::string_view id,
                   std::initializer_list<std::string_view> keys) {
  auto& data = state(w).data;
  auto it = data.find(id);
  engine::Value* cur = nullptr;
  if (it != data.end()) {
    cur = &it->second;
  } else {
    cur = load_container(w, id);
    // A missing file, an id without a file, a blocked id and a file just moved aside all end here
    // with an empty table.
    if (!cur) cur = &data.emplace(std::string(id), engine::Value::table()).first->second;
  }
  for (std::string_view key : keys) {
    // A missing key comes back as nil and becomes a table silently; another kind of value is
    // logged first, because it is lost.
    engine::Value& next = (*cur)[key];
    if (!next.is_table()) {
      if (!next.is_nil())
        w.log().error("lirrow: \"" + std::string(key) + "\" of " + std::string(id) +
                      " was not a table; it starts empty");
      next = engine::Value::table();
    }
    cur = &next;
  }
  return *cur;
}

SaveResult save_result(engine::World& w, std::string_view id) {
  State& st = state(w);
  auto it = st.data.find(id);
  // Comes before the id check: an id that cannot have a file gives nothing while it is empty, so
  // finish may drop it, and failed once it holds data, so finish keeps it.
  if (it == st.data.end() || !has_data(it->second)) return SaveResult::nothing;
  if (!storable_id(id) || st.blocked.count(id)) return SaveResult::failed;
  const std::string text = engine::serialize(it->second);
  // What could not be read back is not written: the older file stays the better copy.
  if (text.size() > kMaxFileBytes || !engine::deserialize(text, kLimits)) {
    w.log().error("lirrow: the data of " + std::string(id) + " is too large or too deep to save");
    return SaveResult::failed;
  }
  if (!w.write_world_file(file_of(id), text)) {
    w.log().error("lirrow: cannot write " + file_of(id));
    return SaveResult::failed;
  }
  return SaveResult::written;
}

bool save(engine::World& w, std::string_view id) {
  return save_result(w, id) == SaveResult::written;
}

bool finish(engine::World& w, std::string_view id) {
  // Nothing to write counts as done too, so an empty container is dropped here without leaving a
  // file.
  if (save_result(w, id) == SaveResult::failed) return false;
  State& st = state(w);
  if (auto it = st.data.find(id); it != st.data.end()) st.data.erase(it);
  return true;
}

engine::Value& get_container(engine::World& w, engine::ObjectHandle player, std::string_view key) {
  return get(w, player.player_name(), {key});
}

bool save_container(engine::World& w, engine::ObjectHandle player) {
  return save(w, player.player_name());
}

}  // namespace lirrow
