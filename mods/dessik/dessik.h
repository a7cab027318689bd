#pragma once
// The dye package: one dye "dessik:<colour>" per colour of the game.
#include <array>

#include "engine/server/loader.h"

namespace dessik {

struct Colour {
  const char* name;         // as in item names: "dark_green"
  const char* description;  // "Dark Green"
};

// The game's fifteen colours, in the game's order.
inline constexpr std::array<Colour, 15> colours{{
    {"black", "Black"},
    {"blue", "Blue"},
    {"brown", "Brown"},
    {"cyan", "Cyan"},
    {"dark_green", "Dark Green"},
    {"dark_grey", "Dark Grey"},
    {"green", "Green"},
    {"grey", "Grey"},
    {"magenta", "Magenta"},
    {"orange", "Orange"},
    {"pink", "Pink"},
    {"red", "Red"},
    {"violet", "Violet"},
    {"white", "White"},
    {"yellow", "Yellow"},
}};

void load(engine::Loader& l);

}  // namespace dessik
