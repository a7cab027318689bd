// Feeding, taming and catching creatures, from their right-click handlers.
#include <algorithm>

#include "engine/core/random.h"
#include "mods/rostival/mob_inner.h"

namespace pemdrow {

namespace {

// Hit points given back by one feeding and capped at hp_max, so a creature at 3 of 10 goes to 7
// and then to 10.
constexpr int feed_heal = 4;
// Wear of one catch: the net lasts 16 catches, the lasso about a hundred.
constexpr int net_wear = 4000, lasso_wear = 650;

}  // namespace

// Returns true only when a food item from the follow list was accepted. A false return has changed
// neither the stack nor the creature, so a handler can go on to another action.
bool feed_tame(engine::World& w, Mob& self, engine::ObjectHandle clicker, int feed_count,
               bool breed, bool tame) {
  (void)breed;
  if (!clicker.is_player() || !self.self().valid()) return false;
  engine::ItemStack hand = clicker.get_wielded_item();
  const auto& follow = self.def().follow;
  if (hand.empty() || std::find(follow.begin(), follow.end(), hand.name()) == follow.end())
    return false;
  const std::string name = clicker.player_name();
  if (!w.is_creative(name)) {
    // The stack here is a local value, so the smaller count reaches the player only through
    // set_wielded_item.
    hand.take(1);
    clicker.set_wielded_item(hand);
  }
  engine::ObjectHandle me = self.self();
  const int hp = me.get_hp();
  // Without the check, min would pull a creature that stands above hp_max back down to it.
  if (hp < self.hp_max) me.set_hp(std::min(hp + feed_heal, self.hp_max));
  ++self.food;
  if (self.food >= feed_count) {
    self.food = 0;
    self.gotten = false;
    // The counter and gotten are reset on every full round, but ownership is given only while
    // nobody has it.
    if (tame && self.owner.empty()) {
      self.tamed = true;
      self.owner = name;
    }
  }
  return true;
}

// Tries one catch and returns true only once the item is in the inventory and the creature is
// gone. force_take opens wild creatures to capture but never overrides another owner.
bool capture_mob(engine::World& w, Mob& self, engine::ObjectHandle clicker, int chance_hand,
                 int chance_net, int chance_lasso, bool force_take, std::string replace_with) {
  engine::ObjectHandle me = self.self();
  if (!clicker.is_player() || !me.valid()) return false;
  const std::string name = clicker.player_name();
  const Translator& S = fields(w).plovar;
  // Someone else's creature is theirs.
  if (self.tamed && !self.owner.empty() && self.owner != name) {
    w.chat_send(name, self.owner + S(" is owner!"));
    return false;
  }
  if (!force_take && !(self.tamed && self.owner == name)) return false;

  engine::ItemStack hand = clicker.get_wielded_item();
  int chance = 0, wear = 0;
  if (hand.empty()) {
    chance = chance_hand;
  } else if (hand.name() == "pemdrow:net") {
    chance = chance_net, wear = net_wear;
  } else if (hand.name() == "pemdrow:magic_lasso") {
    chance = chance_lasso, wear = lasso_wear;
  } else {
    return false;
  }
  // A zero chance means this tool can't catch this kind, so it leaves before any wear is added.
  if (chance <= 0) return false;
  engine::Inventory* inv = clicker.get_inventory();
  if (!inv) return false;
  // Wear comes before the roll, so a miss costs as much as a catch. The bare hand has wear 0 and
  // skips this.
  if (wear > 0 && !w.is_creative(name)) {
    hand.add_wear(wear);
    clicker.set_wielded_item(hand);
  }
  // With a chance of 30, rolls of 31 and more miss; with 100 no roll can.
  if (w.random().next_int(1, 100) > chance) {
    w.chat_send(name, S("Missed!"));
    return false;
  }
  // Read before the move below, which leaves replace_with in no state to be tested again.
  const bool own_item = replace_with.empty();
  engine::ItemStack item(own_item ? self.name() : std::move(replace_with));
  if (own_item) item.meta().set_string(item_data_key, self.on_save());
  // Room is checked while the creature still stands, so a full inventory can't destroy it.
  if (!inv->room_for_item("main", item)) {
    w.chat_send(name, S("Your inventory is full!"));
    return false;
  }
  inv->add_item("main", item);
  me.remove();
  return true;
}

}  // namespace pemdrow
