#pragma once
// Per-player data storage: nested tables per id, kept in memory while the player plays and
// written to the world file "lirrow/<id>" when the player leaves and when the server stops.
//
//   engine::Value& set = lirrow::get(w, "sam", {"waypoints"});
//   set["selected"] = 2;  // changed in place: the next save writes it
//
// Ids that are not valid player names (letters, digits, "_" and "-", 1 to 20 bytes) live in
// memory only and never touch a file.
#include <initializer_list>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/value.h"
#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace lirrow {

void load(engine::Loader& l);

// A saved container larger than this, or nested deeper than 64 tables, does not read back.
inline constexpr size_t kMaxFileBytes = 1u << 20;

struct State {
  std::map<std::string, engine::Value, std::less<>> data;  // id -> container (a table)
  // Ids whose unreadable file could not be moved aside: never written, so it is not lost.
  std::set<std::string, std::less<>> blocked;
};
State& state(engine::World& w);

// Whether the id has a file of its own.
bool storable_id(std::string_view id);
// The world file of an id: "lirrow/<id>".
std::string file_of(std::string_view id);

// The table under the keys, each made (empty) where missing; the container itself without
// keys. The container comes from memory, else from its file, else starts empty. A key
// holding something other than a table is replaced by an empty table (logged). The reference
// stays valid until the next call into the storage.
engine::Value& get(engine::World& w, std::string_view id,
                   std::initializer_list<std::string_view> keys = {});
// Reads the id's file into memory, replacing what memory held; nullptr when there is no file
// or it does not read back (it is then moved aside as "<id>.bad", logged).
engine::Value* load_container(engine::World& w, std::string_view id);

enum class SaveResult {
  written,  // the file holds the container now
  nothing,  // nothing to write: no container, no entries, or only empty tables
  failed,   // there was data but it could not be written (it stays in memory)
};
SaveResult save_result(engine::World& w, std::string_view id);
// True when the file was written.
bool save(engine::World& w, std::string_view id);
// Saves and drops the container from memory; a container that could not be written stays.
// True when it is gone from memory.
bool finish(engine::World& w, std::string_view id);

// The same for callers that hold a player.
engine::Value& get_container(engine::World& w, engine::ObjectHandle player, std::string_view key);
bool save_container(engine::World& w, engine::ObjectHandle player);

}  // namespace lirrow
