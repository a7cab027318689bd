/*
 * Chooses what eating an item does. Packages store an offer under their own name through
 * offer_item_eat, and item_eat later picks one in a fixed order. With no offer taken and "thessen"
 * absent, the engine's own eating is used.
 */
#include <string>

#include "mods/sorvid/sorvid.h"

namespace sorvid {

namespace {

// An offer counts only from a package that is present (it has loaded, since it offered).
const EatOffer* offer_of(engine::World& w, std::string_view package) {
  const State& st = state(w);
  auto it = st.eat_offers.find(package);
  // An empty function counts as no offer.
  return it != st.eat_offers.end() && it->second ? &it->second : nullptr;
}

}  // namespace

engine::UseFn engine_eat(int amount) {
  return [amount](engine::World& w, engine::ItemStack stack, engine::ObjectHandle user,
                  const engine::PointedThing&) -> std::optional<engine::ItemStack> {
    return w.eat(amount, "", std::move(stack), user);
  };
}

engine::UseFn item_eat(engine::World& w, int amount) {
  for (const char* hunger : {"gorlin", "prewell"}) {
    if (!w.package_present(hunger)) continue;
    if (const EatOffer* o = offer_of(w, hunger)) return (*o)(amount);
  }
  if (w.package_present("thessen")) {
    // An "ombrin" offer is considered only while "thessen" is present.
    for (const char* hunger : {"thessen", "ombrin"})
      if (const EatOffer* o = offer_of(w, hunger)) return (*o)(amount);
    // Here the result is an empty function, not engine eating.
    return {};
  }
  return engine_eat(amount);
}

void offer_item_eat(engine::Loader& l, EatOffer offer) {
  state(l.world()).eat_offers[l.package_name()] = std::move(offer);
}

}  // namespace sorvid
