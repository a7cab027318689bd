#include <algorithm>

#include "engine/content/registry.h"
#include "engine/core/random.h"

namespace engine {

namespace {

// An entry's tool list: item names (aliases resolved), or "~text" for any tool whose name
// contains that text.
bool tool_fits(const Registry& reg, const std::vector<std::string>& tools,
               std::string_view tool_name) {
  if (tools.empty()) return true;
  const std::string wielded = reg.resolve(tool_name);
  return std::any_of(tools.begin(), tools.end(), [&](const std::string& t) {
    if (!t.empty() && t.front() == '~')
      return wielded.find(std::string_view(t).substr(1)) != std::string::npos;
    return reg.resolve(t) == wielded;
  });
}

void add_drop(std::vector<ItemStack>& out, std::string_view itemstring) {
  ItemStack s = ItemStack::parse(itemstring);
  if (!s.empty()) out.push_back(std::move(s));
}

}  // namespace

std::vector<ItemStack> drops_of(const Registry& reg, const NodeDef& def, std::string_view tool_name,
                                Random& rng) {
  std::vector<ItemStack> out;
  const DropSpec& d = def.drop;
  if (d.is_default()) {
    add_drop(out, def.name);
    return out;
  }
  if (d.item) {
    add_drop(out, *d.item);
    return out;
  }
  int given = 0;
  for (const DropItem& e : d.table->items) {
    if (d.table->max_items > 0 && given >= d.table->max_items) break;
    // The tool is checked first so that a refused entry draws nothing from the source.
    if (!tool_fits(reg, e.tools, tool_name)) continue;
    if (!rng.one_in(e.rarity)) continue;
    for (const auto& s : e.items) add_drop(out, s);
    ++given;
  }
  return out;
}

}  // namespace engine
