// Fire sounds: one looped sound per area, recounted whenever a flame of it comes or goes.
#include "engine/server/sound.h"
#include "mods/hobbern/hobbern.h"

namespace hobbern {

namespace {

// For -1 the quotient is 0 with remainder -1, so it is lowered to -1 and gives -6. For -12 the
// remainder is 0 and -2 stands, giving -12.
int area_low(int c) {
  // Floored division, so that -1 belongs to the area starting at -6.
  const int q = c / D;
  return (c % D != 0 && c < 0 ? q - 1 : q) * D;
}

}  // namespace

std::unordered_map<engine::Pos, AreaSound>& sounds(engine::World& w) {
  return w.package_state<State>().sounds;
}

std::pair<engine::Pos, engine::Pos> get_area_p0p1(engine::Pos p) {
  const engine::Pos p0{area_low(p.x), area_low(p.y), area_low(p.z)};
  // Both corners belong to the area, hence D - 1: from 0 it reaches to 5.
  return {p0, p0 + engine::Pos{D - 1, D - 1, D - 1}};
}

void update_sounds_around(engine::World& w, engine::Pos p) {
  const auto [p0, p1] = get_area_p0p1(p);
  const engine::FoundNodes found = w.find_nodes_in_area(p0, p1, {flame});
  const auto it_count = found.counts.find(flame);
  const int count = it_count == found.counts.end() ? 0 : it_count->second;

  std::string wanted;
  double gain = 0;
  if (count >= 9) {
    wanted = "hobbern_large";
    gain = 0.7;
  } else if (count > 0) {
    wanted = "hobbern_small";
    gain = 0.9;
  }

  auto& table = sounds(w);
  const auto it = table.find(p0);
  if (it != table.end()) {
    // Going from nine flames to ten keeps the loop running without a restart.
    if (it->second.name == wanted) return;
    // The handle lives in the entry, so the stop has to come before the erase.
    w.sound_stop(it->second.handle);
    table.erase(it);
  }
  // No flames are left and the old entry is gone, which keeps the table free of silent areas.
  if (wanted.empty()) return;
  engine::SoundParams params;
  params.pos = engine::Vec3{p0.x + 2.5, p0.y + 2.5, p0.z + 2.5};
  params.max_hear_distance = 16;
  params.loop = true;
  const engine::SoundHandle h = w.sound_play({wanted, gain, 1.0}, params);
  table[p0] = AreaSound{h, wanted};
}

void on_flame_add_at(engine::World& w, engine::Pos p) {
  update_sounds_around(w, p);
}
void on_flame_remove_at(engine::World& w, engine::Pos p) {
  update_sounds_around(w, p);
}

}  // namespace hobbern
