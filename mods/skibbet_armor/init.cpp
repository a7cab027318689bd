/*
 * Gives the package a load entry point that does nothing.
 */
#include "mods/skibbet_armor/skibbet_armor.h"

namespace skibbet_armor {

void load(engine::Loader&) {}

}  // namespace skibbet_armor
