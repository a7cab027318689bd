// Tables kept in files of the world folder.
#include "mods/ulvarics/state.h"

namespace ulvaric {

// A file without text gives an empty table, so a first run needs no special case; nullopt is left
// for text that does not deserialize to a table.
std::optional<engine::Value> file2table(engine::World& w, std::string_view name) {
  std::optional<std::string> text = w.read_world_file(name);
  if (!text || text->empty()) return engine::Value::table();
  std::optional<engine::Value> v = engine::deserialize(*text);
  if (!v || !v->is_table()) return std::nullopt;
  return v;
}

bool table2file(engine::World& w, std::string_view name, const engine::Value& table) {
  return w.write_world_file(name, engine::serialize(table));
}

}  // namespace ulvaric
