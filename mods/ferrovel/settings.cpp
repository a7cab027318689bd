// The settings: defaults in code, then the two "armor.conf" files, read as data only.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "engine/content/defs.h"
#include "engine/core/log.h"
#include "engine/core/value.h"
#include "mods/ferrovel/ferrovel.h"

namespace armor {

namespace {

// Used twice: read_config refuses a larger file before reading it, and apply_config hands the same
// limit to the parser.
constexpr std::uintmax_t kConfigMax = 64 * 1024;
// Recomputes scheduled at every join: a larger count is a slip of the pen, not a wish.
constexpr double kInitTimesMax = 1000;

// Problems in a configuration file are only logged, and loading goes on.
void error(engine::World& w, std::string_view file, const std::string& what) {
  w.log().error("ferrovel: " + std::string(file) + ": " + what);
}

// Gives nothing for a non-number, NaN, an infinity or a negative value; 0 passes.
std::optional<double> number(const engine::Value& v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.as_number();
  if (!std::isfinite(d) || d < 0) return std::nullopt;
  return d;
}

// Answers "" when taken, else why the value is refused.
using Apply = std::function<std::string(Settings&, const engine::Value&)>;

// Builds the check for one numeric field. With the default max the second test never fires, since
// number() lets only finite values through, so int(max) is computed only for a real limit.
// ARMOR_INIT_TIMES = 1001 is refused with "at most 1000 is allowed".
Apply num(double Settings::*field, double max = HUGE_VAL) {
  return [field, max](Settings& s, const engine::Value& v) -> std::string {
    auto d = number(v);
    if (!d) return "a finite number of 0 or more is needed";
    if (*d > max) return "at most " + std::to_string(int(max)) + " is allowed";
    s.*field = *d;
    return "";
  };
}

// Takes only real booleans; 0 or 1 is refused, not converted.
Apply flag(bool Settings::*field) {
  return [field](Settings& s, const engine::Value& v) -> std::string {
    if (!v.is_bool()) return "true or false is needed";
    s.*field = v.as_bool();
    return "";
  };
}

// Replaces the whole map instead of merging: a file that lists only wood leaves wood as the sole
// material, and an empty table leaves none. The new map is built aside, so a refusal keeps the old
// one intact.
std::string materials(Settings& s, const engine::Value& v) {
  if (!v.is_table()) return "a table of material = \"ingredient\" is needed";
  std::map<std::string, std::string, std::less<>> out;
  std::string why;
  // The callback cannot return from materials(), so a bad entry is noted in why and the rest are
  // still visited; the result is then dropped as a whole.
  v.for_each([&](const engine::Value& k, const engine::Value& item) {
    if (!k.is_string() || !item.is_string() || k.as_string().empty())
      why = "every material and ingredient must be a text";
    else
      out[k.as_string()] = item.as_string();
  });
  if (!why.empty()) return why;
  s.ARMOR_MATERIALS = std::move(out);
  return "";
}

// Like materials(), this swaps in the complete list or nothing: one bad row refuses all of them.
std::string fire_nodes(Settings& s, const engine::Value& v) {
  if (!v.is_table() || v.count() != v.size())
    return "a list of {node, protection, damage} is needed";
  std::vector<FireNode> out;
  for (const engine::Value& row : v.array()) {
    const auto& a = row.array();
    // The order of these tests matters: the size is checked before a[0], a[1] and a[2] are
    // touched.
    if (!row.is_table() || row.count() != 3 || a.size() != 3 || !a[0].is_string() ||
        !number(a[1]) || !number(a[2]))
      return "every row must be {\"node\", protection, damage} with numbers of 0 or more";
    out.push_back({a[0].as_string(), a[1].as_number(), a[2].as_number()});
  }
  s.ARMOR_FIRE_NODES = std::move(out);
  return "";
}

// Built on the first call and shared afterwards. ARMOR_MOD_NAME has no entry, so a file that sets
// it gets "unknown setting".
const std::map<std::string, Apply, std::less<>>& appliers() {
  static const std::map<std::string, Apply, std::less<>> table = {
      {"ARMOR_INIT_DELAY", num(&Settings::ARMOR_INIT_DELAY)},
      {"ARMOR_INIT_TIMES", num(&Settings::ARMOR_INIT_TIMES, kInitTimesMax)},
      {"ARMOR_BONES_DELAY", num(&Settings::ARMOR_BONES_DELAY)},
      {"ARMOR_UPDATE_TIME", num(&Settings::ARMOR_UPDATE_TIME)},
      {"ARMOR_DROP", flag(&Settings::ARMOR_DROP)},
      {"ARMOR_DESTROY", flag(&Settings::ARMOR_DESTROY)},
      {"ARMOR_LEVEL_MULTIPLIER", num(&Settings::ARMOR_LEVEL_MULTIPLIER)},
      {"ARMOR_HEAL_MULTIPLIER", num(&Settings::ARMOR_HEAL_MULTIPLIER)},
      {"ARMOR_MATERIALS", materials},
      {"ARMOR_FIRE_PROTECT", flag(&Settings::ARMOR_FIRE_PROTECT)},
      {"ARMOR_FIRE_NODES", fire_nodes},
  };
  return table;
}

// The file's text; nothing when it is absent, too large (with an error line) or unreadable.
std::optional<std::string> read_config(engine::World& w, const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A missing file is normal and gives no log line.
  if (path.empty() || !fs::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  if (size > kConfigMax) {
    error(w, path, "larger than 64 KiB, skipped");
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // With an empty file this sets the fail state on text, not on in, so the function returns an
  // empty text rather than nothing.
  text << in.rdbuf();
  if (!in && !in.eof()) {
    error(w, path, "cannot be read, skipped");
    return std::nullopt;
  }
  return text.str();
}

}  // namespace

// The presence of other packages decides two flags here. Both are only defaults, and a
// configuration file can still turn them either way.
Settings default_settings(const engine::World& w) {
  Settings s;
  s.ARMOR_DROP = w.package_present("lurmish");
  // Mithril and crystal are listed without a check here; load_settings removes them when their
  // packages are absent.
  s.ARMOR_MATERIALS = {{"wood", "group:wood"},
                       {"cactus", "grundel:cactus"},
                       {"steel", "grundel:steel_ingot"},
                       {"bronze", "grundel:bronze_ingot"},
                       {"diamond", "grundel:diamond"},
                       {"gold", "grundel:gold_ingot"},
                       {"mithril", "hestoc:mithril_ingot"},
                       {"crystal", "savrine:crystal_ingot"}};
  s.ARMOR_FIRE_PROTECT = w.package_present("savrine");
  // Each row is node, protection, damage, the order fire_nodes() also expects.
  s.ARMOR_FIRE_NODES = {{"grundel:lava_source", 5, 4},
                        {"grundel:lava_flowing", 5, 4},
                        {"hobbern:basic_flame", 3, 4},
                        {"savrine:crystal_spike", 2, 1},
                        {"tolvenn:safe_fire", 2, 1},
                        {"grundel:torch", 1, 1},
                        // The torch item places these nodes.
                        {"grundel:torch_floor", 1, 1},
                        {"grundel:torch_wall", 1, 1}};
  return s;
}

// A text that does not parse changes nothing. Once it parses, each assignment stands alone: a
// refused or unknown one is logged and the others still apply.
void apply_config(engine::World& w, Settings& s, std::string_view text, std::string_view file) {
  engine::ParseLimits limits;
  limits.max_size = kConfigMax;
  limits.max_depth = 8;
  engine::AssignmentList list = engine::parse_assignments(text, limits);
  if (!list.ok()) {
    error(w, file, list.error + "; nothing of it applied");
    return;
  }
  // Applied in list order, so for a name given twice the later accepted value wins.
  for (const engine::Assignment& a : list.pairs) {
    auto it = appliers().find(a.name);
    const std::string where = "line " + std::to_string(a.line) + ": ";
    if (it == appliers().end()) {
      error(w, file, where + "unknown setting " + a.name);
      continue;
    }
    const std::string why = it->second(s, a.value);
    if (!why.empty()) error(w, file, where + a.name + " refused (" + why + "); kept as it was");
  }
}

void load_settings(engine::Loader& l) {
  engine::World& w = l.world();
  State& st = state(w);
  // Kept aside because the fresh defaults replace the whole Settings object at the end, and the
  // package path below is looked up by this name.
  const std::string mod_name = st.settings.ARMOR_MOD_NAME;  // set by the entry file
  Settings s = default_settings(w);
  s.ARMOR_MOD_NAME = mod_name;
  const std::string pkg_dir = w.package_path(mod_name);
  if (!pkg_dir.empty()) {
    const std::string path = pkg_dir + "/armor.conf";
    if (auto text = read_config(w, path)) apply_config(w, s, *text, path);
  }
  if (!w.world_dir().empty()) {
    // Read after the package's file, so the world's values win setting by setting; what it does
    // not name stays as the package's file left it.
    const std::string path = w.world_dir() + "/armor.conf";
    if (auto text = read_config(w, path)) apply_config(w, s, *text, path);
  }
  // Done after both files, so a file cannot bring back mithril or crystal without its package,
  // whatever ingredient it names.
  if (!w.package_present("hestoc")) s.ARMOR_MATERIALS.erase("mithril");
  if (!w.package_present("savrine")) s.ARMOR_MATERIALS.erase("crystal");
  // Also waits for both files, because the flag and the node list can each come from them.
  if (s.ARMOR_FIRE_PROTECT) {
    // Hot nodes then hurt only through the armor check.
    for (const FireNode& row : s.ARMOR_FIRE_NODES)
      l.override_node(row.node, [](engine::NodeDef& d) { d.damage_per_second = 0; });
  }
  st.settings = std::move(s);
  // Read from the stored settings, as s has been moved from. True when either flag is set.
  st.death_handling = st.settings.ARMOR_DROP || st.settings.ARMOR_DESTROY;
}

}  // namespace armor
