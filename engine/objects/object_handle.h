#pragma once
// A handle to an object (entity or player). Safe after the object is gone: every call on a
// removed object does nothing and answers a default; valid() tells.
// Implemented by the objects module (engine/objects/object_handle.cpp).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/content/groups.h"
#include "engine/core/vec.h"

namespace engine {

class World;
class Entity;
class ItemStack;
class Inventory;
struct ToolCapabilities;
struct PunchSpec;
struct ObjectProperties;
struct PlayerControls;
struct PhysicsOverride;

using ObjectId = uint32_t;

struct AnimationSpec {
  double frame_start = 0, frame_end = 0;
  double speed = 15;
  double blend = 0;
  bool loop = true;
  bool operator==(const AnimationSpec&) const = default;
};

struct Attachment {
  ObjectId parent = 0;
  std::string bone;
  Vec3 position, rotation;
  bool forced_visible = false;
};

class ObjectHandle {
 public:
  ObjectHandle() = default;
  ObjectHandle(World* w, ObjectId id) : world_(w), id_(id) {}

  ObjectId id() const { return id_; }
  World* world() const { return world_; }
  bool operator==(const ObjectHandle& o) const { return world_ == o.world_ && id_ == o.id_; }

  // False for the empty handle and once the object is removed (at once, not at step end).
  bool valid() const;
  bool is_player() const;
  // The player's name; "" for entities and removed objects.
  std::string player_name() const;
  // The entity type name ("" for players and removed objects).
  std::string entity_name() const;

  Vec3 get_pos() const;
  void set_pos(Vec3 p);
  void move_to(Vec3 p, bool continuous = false);
  Vec3 get_velocity() const;
  void set_velocity(Vec3 v);
  void add_velocity(Vec3 v);
  Vec3 get_acceleration() const;
  void set_acceleration(Vec3 a);
  double get_yaw() const;
  void set_yaw(double yaw);
  Vec3 get_rotation() const;
  void set_rotation(Vec3 r);

  // Removal takes effect at once for queries; the object is destroyed at the end of the step.
  void remove();

  int get_hp() const;
  // reason: "set_hp", "punch", "fall", "node_damage", "drown", "respawn".
  void set_hp(int hp, const std::string& reason = "set_hp");
  Groups get_armor_groups() const;
  void set_armor_groups(const Groups& g);
  // Punches this object (engine/objects/punch.h): its punch handling runs first, then the
  // damage is taken unless it handled the punch or has the armor group `immortal`.
  void punch(const PunchSpec& spec);
  // The same with the weapon the puncher's wielded item.
  void punch(ObjectHandle puncher, double time_from_last_punch, const ToolCapabilities& caps,
             std::optional<Vec3> dir = std::nullopt);
  void right_click(ObjectHandle clicker);

  const ObjectProperties* properties() const;  // nullptr when removed
  // Mutable access; a change is recorded in the outbox at the end of the step.
  ObjectProperties* properties_mut();
  void set_properties(const ObjectProperties& p);
  void set_texture_mod(const std::string& mod);
  std::string get_texture_mod() const;
  void set_animation(const AnimationSpec& a);
  AnimationSpec get_animation() const;
  void set_animation_frame_speed(double speed);
  void set_nametag(const std::string& text);

  void set_attach(ObjectHandle parent, const std::string& bone = "", Vec3 position = {},
                  Vec3 rotation = {}, bool forced_visible = false);
  void set_detach();
  std::optional<Attachment> get_attach() const;
  std::vector<ObjectHandle> get_children() const;

  ItemStack get_wielded_item() const;
  bool set_wielded_item(const ItemStack& s);

  // Entity side: nullptr for players and removed objects.
  Entity* entity() const;
  template <class T>
  T* entity_as() const {
    return dynamic_cast<T*>(entity());
  }

  // Player side: answer defaults for entities.
  Inventory* get_inventory() const;
  std::string get_wield_list() const;
  int get_wield_index() const;  // 0-based
  Vec3 get_look_dir() const;
  double get_look_horizontal() const;
  double get_look_vertical() const;
  void set_look_horizontal(double yaw);
  void set_look_vertical(double pitch);
  PlayerControls get_player_control() const;
  int get_breath() const;
  void set_breath(int b);
  PhysicsOverride get_physics_override() const;
  void set_physics_override(const PhysicsOverride& p);
  double get_eye_height() const;

 private:
  World* world_ = nullptr;
  ObjectId id_ = 0;
};

}  // namespace engine
