#pragma once
// The bow package: bows that load arrows from the slot left of them and shoot them with the
// next use, the arrow entity that flies, sticks and falls back as an item, the catalogue of
// bows and arrows with their hit effects, the rainbow block and the archery target.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/groups.h"
#include "engine/core/vec.h"
#include "engine/objects/entity.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace arvolin {

void load(engine::Loader& l);

// The entity every shot spawns (a namespace apart from the plain arrow item).
inline constexpr std::string_view ARROW_ENTITY = "arvolin:arrow";
// The item metadata key holding a loaded bow's record.
inline constexpr std::string_view BOW_RECORD_KEY = "arvolin";
// The weapon that arrow punches are dealt with.
inline constexpr std::string_view ARROW_WEAPON = "grundel:sword_wood";
inline constexpr std::string_view TARGET = "arvolin:target";

class ArrowEntity;

// Handlers get the arrow; shooter handles may be gone (check valid()).
using HitObjectFn =
    std::function<void(engine::World&, ArrowEntity& arrow, engine::ObjectHandle object, int damage,
                       engine::ObjectHandle shooter, engine::Vec3 last)>;
using HitNodeFn = std::function<void(engine::World&, ArrowEntity& arrow, engine::Vec3 pos,
                                     engine::ObjectHandle shooter, engine::Vec3 last)>;
using ArrowStepFn =
    std::function<void(engine::World&, ArrowEntity& arrow, double dtime,
                       engine::ObjectHandle shooter, engine::Vec3 pos, engine::Vec3 last)>;

using Grid = std::vector<std::vector<std::string>>;

// What register_arrow is given; it fills in the defaults.
struct ArrowDef {
  std::string description;  // "" : the short name
  std::string texture;      // "" : "arvolin_arrow_wooden.png"
  int damage = 0;
  std::optional<Grid> craft;
  std::optional<int> craft_count;  // default 4
  HitObjectFn on_hit_object;       // default nothing
  HitNodeFn on_hit_node;           // default the package's on_hit_node
  ArrowStepFn on_step;             // default nothing
  std::string on_hit_sound;        // "" : "grundel_dig_dig_immediate"
  // Item groups besides `arrow` 1 (the admin arrow hides from the creative inventory).
  engine::Groups extra_groups;
  std::string name;  // set: "arvolin:<name>"
};

struct BowDef {
  std::string description;     // "" : the short name
  std::string texture;         // "" : "arvolin_bow.png"
  std::string texture_loaded;  // "" : "arvolin_bow_loaded.png"
  std::optional<int> level;    // required: the arrow speed is 19 + level
  int shots = 1;
  // Shots until it breaks; register_bow replaces it by the wear divisor uses - 1 (49 when
  // unset).
  std::optional<int> uses;
  std::optional<Grid> craft;  // cleared once its recipe is registered
  std::string name;           // set: "arvolin:<name>"
  std::string replace;        // set: "arvolin:<name>_loaded"
};

// The hand-over record for the arrow entity spawned next.
struct Tmp {
  std::string arrow;  // the item shown
  engine::ObjectHandle user;
  std::string name;  // the arrow item's name
  int shots = 1;
};

// The package table of this world.
struct State {
  bool pvp = false;                     // `enable_pvp` read true
  std::optional<bool> creative;         // `creative_mode` as read (no value: free shots)
  std::optional<std::string> ulvarics;  // the signal package's folder when it is there
  bool purrow = false;                  // never set: the explosives package is not in the game
  bool nuke = true, cluser = true;
  std::map<std::string, std::shared_ptr<ArrowDef>, std::less<>> registed_arrows;
  std::map<std::string, std::shared_ptr<BowDef>, std::less<>> registed_bows;  // by loaded name
  std::optional<Tmp> tmp;
};
State& state(engine::World& w);
// Arrows used up and bows worn only then.
inline bool pays(const State& st) {
  return st.creative.has_value() && !*st.creative;
}

// False for an empty name (nothing registered).
bool register_arrow(engine::Loader& l, const std::string& name, ArrowDef def);
// False for an empty name; a missing level is a load error.
bool register_bow(engine::Loader& l, const std::string& name, BowDef def);

// The use actions of an unloaded and a loaded bow: the new wielded stack, or nothing to keep
// it.
std::optional<engine::ItemStack> load_bow(engine::World& w, const BowDef& bow,
                                          engine::ItemStack stack, engine::ObjectHandle user);
std::optional<engine::ItemStack> shoot(engine::World& w, const BowDef& bow, engine::ItemStack stack,
                                       engine::ObjectHandle user);

// The loaded-bow record of a stack: its arrow name and shots brought into 1..max_shots (1
// when absent or not a number); nothing without an arrow name.
struct BowRecord {
  std::string arrow;
  int shots = 1;
};
std::optional<BowRecord> read_bow_record(const engine::ItemStack& stack, int max_shots);

// The generic object hit, the default node hit, removal and the no-op handler.
void on_hit_object(engine::World& w, ArrowEntity& arrow, engine::ObjectHandle object, int damage,
                   engine::ObjectHandle shooter, engine::Vec3 last);
void on_hit_node(engine::World& w, ArrowEntity& arrow, engine::Vec3 pos,
                 engine::ObjectHandle shooter, engine::Vec3 last);
void arrow_remove(engine::World& w, ArrowEntity& arrow);
inline void nothing(engine::World&, ArrowEntity&) {}
// floor(v + 0.5)
double rnd(double v);

// The capabilities of an arrow punch: fleshy 4, a full punch interval of 1 s.
engine::ToolCapabilities arrow_punch_caps();

class ArrowEntity : public engine::Entity {
 public:
  bool stuck = false;
  bool bow_arrow = true;
  double timer = 20;           // life left
  double timer2 = 0;           // seconds between acting steps
  double timer3 = 0;           // since the last acting step
  double x = 0, y = 0, z = 0;  // the position at the previous flight step
  std::string arrow;
  engine::ObjectHandle user;
  std::string user_name;  // the shooter's name when shot
  std::string name;       // the arrow item's name
  int dmg = 0;
  std::optional<std::string> node;
  engine::Pos node_pos;
  engine::ObjectHandle target;  // carried (tetanus)
  bool has_target = false;
  std::optional<int> hp;
  std::shared_ptr<const ArrowDef> def;

  engine::Vec3 last() const { return {x, y, z}; }
  // Falls back as one item of its kind.
  void drop_back();

  void on_activate(std::string_view saved, double dtime_unloaded) override;
  void on_step(double dtime, const engine::MoveResult& moves) override;
  bool on_punch(const engine::Punch& punch) override;

 private:
  void stop();
  void flight_step(double dtime);
};

// The catalogue's handlers (used by the arrows of this package).
void arrow_admin_object(engine::World& w, ArrowEntity& a, engine::ObjectHandle object, int damage,
                        engine::ObjectHandle shooter, engine::Vec3 last);
void arrow_fire(engine::World& w, ArrowEntity& a, engine::Vec3 pos, engine::ObjectHandle shooter,
                engine::Vec3 last);
void arrow_fire_object(engine::World& w, ArrowEntity& a, engine::ObjectHandle object, int damage,
                       engine::ObjectHandle shooter, engine::Vec3 last);
void arrow_build(engine::World& w, ArrowEntity& a, engine::Vec3 pos, engine::ObjectHandle shooter,
                 engine::Vec3 last);
void arrow_dig(engine::World& w, ArrowEntity& a, engine::Vec3 pos, engine::ObjectHandle shooter,
               engine::Vec3 last);
void arrow_toxic(engine::World& w, engine::ObjectHandle arrow, engine::ObjectHandle target,
                 engine::ObjectHandle shooter);
void arrow_tetanus(engine::World& w, engine::ObjectHandle arrow, engine::ObjectHandle target,
                   engine::ObjectHandle shooter);
void arrow_rainbow_step(engine::World& w, ArrowEntity& a, double dtime,
                        engine::ObjectHandle shooter, engine::Vec3 pos, engine::Vec3 last);
void arrow_rainbow_object(engine::World& w, ArrowEntity& a, engine::ObjectHandle object, int damage,
                          engine::ObjectHandle shooter, engine::Vec3 last);

// Node types that a build arrow leaves alone: they need their own placement step for an
// owner or a second cell.
bool needs_own_placement(const engine::World& w, std::string_view node_name);

}  // namespace arvolin
