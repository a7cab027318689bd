#pragma once
// The animal modules, loaded in this order by init.cpp, and their products.
#include "engine/server/loader.h"
#include "mods/rostival/pemdrow.h"

namespace pemdrow_animal {

void load_chicken(engine::Loader& l);
void load_cow(engine::Loader& l);
void load_rat(engine::Loader& l);
void load_sheep(engine::Loader& l);
void load_warthog(engine::Loader& l);
void load_bee(engine::Loader& l);
void load_bunny(engine::Loader& l);
void load_kitten(engine::Loader& l);

// Products (products.cpp), each loaded by its animal's module.
void load_chicken_products(engine::Loader& l);
void load_cow_products(engine::Loader& l);
void load_rat_products(engine::Loader& l);
void load_warthog_products(engine::Loader& l);
void load_bee_products(engine::Loader& l);

// The chicken's laying, run on every framework step.
void chicken_lays(engine::World& w, pemdrow::Mob& self);
// The animals' own right-click actions; true when the click ends there.
bool milk_cow(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker);
bool shear_or_dye(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker,
                  std::string_view colour);
bool turn_evil(engine::World& w, pemdrow::Mob& self, engine::ObjectHandle clicker);

// The woolly texture of a sheep of that tint.
std::string sheep_texture(std::string_view code);

}  // namespace pemdrow_animal
