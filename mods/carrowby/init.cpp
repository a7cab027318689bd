/*
 * Connects dropped items to the world: load copies two settings into the package state that
 * ItemEntity::on_step reads, registers the entity type and makes spawn_item the throw_item
 * service.
 */
#include <memory>
#include <utility>

#include "engine/core/settings.h"
#include "engine/objects/entity.h"
#include "engine/server/services.h"
#include "mods/carrowby/carrowby.h"

namespace carrowby {

namespace {

engine::ObjectProperties initial_properties() {
  engine::ObjectProperties p;
  p.hp_max = 1;
  p.physical = true;
  p.collide_with_objects = false;
  p.collisionbox = {{-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3}};
  p.selectionbox = p.collisionbox;
  p.visual = "wielditem";
  p.visual_size = {0.4, 0.4, 0.4};
  p.textures = {""};
  p.is_visible = false;
  p.makes_footstep_sound = true;
  p.infotext = "";
  return p;
}

}  // namespace

void load(engine::Loader& l) {
  const engine::Settings& s = l.world().settings();
  State& st = l.world().package_state<State>();
  // A missing or unparsable value gives 900 seconds. on_step expires items only while this is
  // above 0, so 0 or a negative number keeps them for good.
  st.item_entity_ttl = s.get_number("item_entity_ttl").value_or(900);
  st.destroy_item = s.get_number("destroy_item").value_or(1);

  engine::EntityTypeDef def;
  def.initial_properties = initial_properties();
  def.factory = [] { return std::make_unique<ItemEntity>(); };
  // The leading colon takes over the engine's own name.
  l.register_entity(":" + std::string(ITEM_ENTITY), std::move(def));
  l.services().throw_item = spawn_item;
}

}  // namespace carrowby
