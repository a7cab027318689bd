#pragma once
// engine::Client: stands in for one connected game client. Every action is checked as a real
// server checks what a client sends (the player exists and may act, the item named is really
// wielded, the target is loaded, within reach and pointable) before the game is called, and
// answers ok or the reason it was refused. Cheap to copy: it holds the world and the name.
#include <string>
#include <string_view>

#include "engine/content/defs.h"
#include "engine/objects/properties.h"
#include "engine/server/dig_place.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/world.h"

namespace engine {

// Bounds of a window submission.
inline constexpr size_t WINDOW_FIELDS_MAX = 4096;
inline constexpr size_t WINDOW_FIELD_NAME_MAX = 256;
inline constexpr size_t WINDOW_FIELD_VALUE_MAX = 64 * 1024;

// The form name under which a node's stored window is shown: "nodemeta:x,y,z".
std::string node_window_name(Pos p);

class Client {
 public:
  Client(World& w, std::string name) : w_(&w), name_(std::move(name)) {}

  const std::string& name() const { return name_; }
  World& world() const { return *w_; }
  // The player's object; invalid while not joined.
  ObjectHandle object() const;
  Player* record() const;
  bool joined() const { return record() != nullptr; }

  ActionResult join(std::string address = "127.0.0.1");
  ActionResult leave(bool timed_out = false);

  // `item` names what the client believes it wields ("" : whatever is in the slot); a
  // mismatch refuses the action.
  ActionResult dig(Pos p, std::string_view item = {});
  // What happened goes into `report` when given (the console tells it).
  ActionResult place(Pos under, Pos above, std::string_view item = {},
                     PlaceReport* report = nullptr);
  // The wielded item's use on what is pointed at; without an on_use it punches the target.
  ActionResult use(const PointedThing& pointed, std::string_view item = {});
  // The wielded item used pointing at nothing (its on_secondary_use).
  ActionResult secondary_use(std::string_view item = {});
  ActionResult punch_node(Pos p);
  ActionResult punch_object(ObjectId id);
  ActionResult right_click_node(Pos under, Pos above);
  ActionResult right_click_object(ObjectId id);

  ActionResult move_item(const InvEnd& from, const InvEnd& to, int count = 0);
  ActionResult drop_item(const InvEnd& from, int count = 0);
  ActionResult craft(int count = 1);

  // Fields in the order the client sent them.
  ActionResult submit_window(const std::string& formname, const Fields& fields);
  ActionResult chat(std::string_view message);

  ActionResult set_controls(const PlayerControls& controls);
  ActionResult look(double yaw, double pitch);
  ActionResult select_slot(int index);  // 0-based, within the hotbar
  ActionResult respawn();
  // The client's own movement: where it now stands, and landings (fall damage).
  ActionResult move_to(Vec3 pos);
  ActionResult land(double speed);

 private:
  // The player when it exists, is alive and (when asked) has "interact"; else the reason.
  Player* acting(ActionResult& why, bool interact = true, bool alive = true) const;
  bool wields(std::string_view item) const;
  // Loaded, within reach and pointable with what is wielded.
  ActionResult check_node(Pos p) const;
  ActionResult check_object(ObjectId id) const;
  ActionResult punch_node_checked(Pos p);
  ActionResult punch_object_checked(ObjectId id);

  World* w_;
  std::string name_;
};

}  // namespace engine
