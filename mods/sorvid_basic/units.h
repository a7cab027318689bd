#pragma once
// The units of the food content and the helpers they share.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/content/craft.h"
#include "engine/content/defs.h"
#include "engine/server/loader.h"

namespace sorvid_basic {

void load_support(engine::Loader& l);
void load_ingredients(engine::Loader& l);
void load_dishes(engine::Loader& l);
void load_cakes(engine::Loader& l);

// The translator: the translation package is not part of the game, so texts stay as they are.
inline std::string S(std::string_view text) {
  return std::string(text);
}

inline const std::string bucket_water = "plimsett:bucket_water";
inline const std::string bucket_empty = "plimsett:bucket_empty";

// A craft item "sorvid:<name>" with the image "sorvid_<name>.png"; an eat amount above 0 gives
// it the eat action chosen now.
struct Food {
  std::string name;
  std::string description;
  int eat = 0;
  engine::Groups groups{};
  int stack_max = 99;
};
void craftitem(engine::Loader& l, const Food& f);

// "sorvid:<name>" (with " <count>" when above 1).
std::string out(std::string_view name, int count = 1);

using Rows = std::vector<std::vector<std::string>>;
using Replacements = std::vector<std::pair<std::string, std::string>>;
void shaped(engine::Loader& l, const std::string& output, const Rows& rows,
            Replacements replacements = {});
void shapeless(engine::Loader& l, const std::string& output, std::vector<std::string> items);
// Without a time: the engine's default cooking time.
void cooking(engine::Loader& l, const std::string& output, const std::string& input);
void cooking(engine::Loader& l, const std::string& output, const std::string& input,
             double cooktime);

}  // namespace sorvid_basic
