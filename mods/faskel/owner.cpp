/*
 * Keeps the owner's name in node metadata and wraps the creative setting and the swing sound for
 * the door code.
 */
#include "mods/faskel/owner.h"

#include "engine/core/settings.h"
#include "engine/inventory/metadata.h"
#include "engine/server/sound.h"
#include "mods/faskel/faskel.h"

namespace faskel {

bool owner_allows(const engine::World& w, engine::Pos p, engine::ObjectHandle actor) {
  const std::string name = actor.player_name();
  // A node without metadata is refused, just like one with another owner.
  const engine::NodeMeta* m = w.find_meta(p);
  return !name.empty() && m && m->get_string(OWNER_KEY) == name;
}

void set_owner(engine::World& w, engine::Pos p, const std::string& name) {
  engine::NodeMeta* m = w.meta(p);
  // An empty name writes nothing, so an earlier marker stays.
  if (!m || name.empty()) return;
  m->set_string(OWNER_KEY, name);
  m->set_string("infotext", "Owned by " + name);
}

bool creative_setting(engine::World& w) {
  // An unset setting counts as off.
  return w.settings().get_bool("creative_mode").value_or(false);
}

void play_at(engine::World& w, std::string_view sound, engine::Pos p, double max_distance) {
  engine::SoundParams params;
  params.pos = engine::Vec3(p);
  params.gain = 0.3;
  params.max_hear_distance = max_distance;
  w.sound_play({std::string(sound)}, params);
}

}  // namespace faskel
