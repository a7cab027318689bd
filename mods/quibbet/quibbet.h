#pragma once
// Carts and rails, the package's public table `quibbet`. Rails are raillike nodes joined by
// their `connect_to_raillike` number (a cart's rail type); powered and brake rails keep an
// acceleration factor in their metadata ("cart_acceleration"), which carts read at every node
// they enter; detector rails (only with the signal package) send a signal while a cart passes.
// Items and the cart entity live in the namespace `trambol`.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/core/vec.h"
#include "engine/objects/entity.h"
#include "engine/objects/properties.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace quibbet {

void load(engine::Loader& l);

// Metres per second: the limit of each velocity component, and the speed above which the
// driver's own punches are ignored.
inline constexpr double speed_max = 10;
inline constexpr double punch_speed_min = 7;

inline constexpr std::string_view CART = "trambol:cart";  // entity and craft item
inline constexpr std::string_view ACCELERATION_KEY = "cart_acceleration";
inline constexpr std::string_view DETECTOR_OFF = "quibbet:detectorrail";
inline constexpr std::string_view DETECTOR_ON = "quibbet:detectorrail_on";
// Where a seated player sits, relative to the cart.
inline constexpr engine::Vec3 SEAT_OFFSET{0, 5, 0};

// What the package decided at load.
struct State {
  bool detectors = false;  // the detector rails exist (the signal package was there)
};

// ---- rail functions ----

// Registers a rail node under `name` (as Loader::register_node takes it): `def` brings the
// description, the four textures (straight, curved, T-junction, crossing), the groups and
// optionally a drop and a signal record; the rest is the shape every rail shares.
void register_rail(engine::Loader& l, std::string name, engine::NodeDef def);

// True when the node at p is a rail.
bool is_rail(const engine::World& w, engine::Pos p);
// True when the node at p is a rail of that rail type (0 matches nothing).
bool is_rail_of(const engine::World& w, engine::Pos p, int railtype);

// The way on from a node, and the switch value to remember for the next node: 1 left,
// 2 right, 0 none.
struct RailWay {
  engine::Pos dir;  // -1, 0 or 1 each; y -1 down a slope, 1 up; zero at the end of the track
  int switch_value = 0;
};
// From the node holding `pos`, heading `heading` (only its horizontal main axis counts):
// straight on, then up or down a slope; at a branch the driver's left or right key, else the
// switch remembered from the last node, picks the turn; where nothing goes on, the left turn,
// then the right one.
RailWay get_rail_direction(const engine::World& w, engine::Vec3 pos, engine::Pos heading,
                           const engine::PlayerControls* controls, int old_switch, int railtype);
// True when rails lead from `expected` (the last node plus the last direction) on to `pos`.
bool pathfinder(const engine::World& w, engine::Vec3 pos, engine::Vec3 expected,
                engine::Pos old_dir, const engine::PlayerControls* controls, int old_switch,
                int railtype);
// A unit axis direction along the vector's main axis; the vertical axis only when the vector
// points more than twice as much up or down as sideways. Zero for the zero vector.
engine::Pos velocity_to_dir(engine::Vec3 v);
// -1 for negative, 1 for positive numbers, 0 for 0 (and not a number).
int get_sign(double n);
// seat: attaches the player to the cart and marks him attached for the player model;
// else detaches him. An invalid player does nothing.
void manage_attachment(engine::World& w, engine::ObjectHandle player, bool seat,
                       engine::ObjectHandle cart = {});
// Sets the rail's "cart_acceleration" to the amount (nothing where the cell is not loaded).
void boost_rail(engine::World& w, engine::Pos p, double amount);

// ---- detector rails ----

// A cart entered p: a detector rail there turns on, sends its signal and turns off again
// 0.5 s later. Anything else does nothing.
void signal_detector_rail(engine::World& w, engine::Pos p);
// The deferred turn-off: nothing unless a detector rail is still there.
void turnoff_detector_rail(engine::World& w, engine::Pos p);

// ---- the cart ----

class Cart : public engine::Entity {
 public:
  std::string driver;  // "" for none
  bool punched = false;
  engine::Vec3 velocity;  // added by the last punch
  engine::Pos old_dir;
  std::optional<engine::Vec3> old_pos;
  int old_switch = 0;
  std::optional<int> railtype;
  std::vector<engine::ObjectHandle> attached_items;
  double count = 0;  // seconds without driver and without collected items
  int snd = 0;
  std::optional<engine::SoundHandle> handle;

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;
  bool on_punch(const engine::Punch& punch) override;
  void on_right_click(engine::ObjectHandle clicker) override;

  // The seated player while he is online and attached to this cart; otherwise `driver` is
  // cleared and the handle invalid.
  engine::ObjectHandle driver_player();

 private:
  void push(engine::Pos dir, double speed);
  void pick_up(engine::ObjectHandle puncher);
  void stop_sound();
};

}  // namespace quibbet
