#pragma once
// Shared set-up of the object benchmarks: an object manager over a stone floor and entities
// that do what a dropped item does each step, resting or sliding along the floor.
#include <memory>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/map.h"
#include "engine/objects/objects.h"

namespace objbench {

using engine::Entity;
using engine::MoveResult;
using engine::ObjectId;
using engine::Pos;
using engine::Vec3;

// What a dropped item does each step at rest: look at the node under it and stay put.
class ItemLike : public Entity {
 public:
  explicit ItemLike(const engine::Map& map) : map_(map) {}
  void on_step(double dtime, const MoveResult& moves) override { work(dtime, moves); }
  void work(double dtime, const MoveResult& moves) {
    age += dtime;
    const engine::Object* o = obj;
    if (!o) return;
    auto n = map_.get_node(engine::round_to_node(o->pos - Vec3{0, 0.5, 0}));
    resting += n && n->content != engine::CONTENT_AIR && moves.collisions.size() < 8;
  }
  double age = 0;
  long resting = 0;
  const engine::Object* obj = nullptr;  // its own object (no world to ask through)

 private:
  const engine::Map& map_;
};

struct World {
  engine::Registry reg;
  engine::Map map{reg};
  engine::Random rng{3};
  engine::ObjectManager om{map, reg, rng};
  engine::content_t stone = 0;
  std::vector<ItemLike*> entities;
  std::vector<engine::Object*> objects;

  World() {
    reg.register_node("b:stone", engine::NodeDef{});
    reg.freeze();
    stone = reg.id("b:stone");
    engine::EntityTypeDef def;
    def.initial_properties.physical = true;
    def.initial_properties.collide_with_objects = false;
    def.initial_properties.collisionbox = {{-0.3, -0.3, -0.3}, {0.3, 0.3, 0.3}};
    def.factory = [this] { return std::make_unique<ItemLike>(map); };
    om.register_entity_type("b:item", def);
    // A floor of stone at y = 0 over 8 x 8 blocks, air above.
    for (int bz = 0; bz < 8; ++bz)
      for (int bx = 0; bx < 8; ++bx) {
        engine::MapBlock* b = map.create_block({bx, 0, bz}, {engine::CONTENT_AIR, 0, 0});
        for (int z = 0; z < 16; ++z)
          for (int x = 0; x < 16; ++x) b->set_node(engine::local_index(x, 0, z), {stone, 0, 0});
      }
  }
  // Items on the floor, spread over the 128 x 128 area.
  void spawn_items(int n, bool moving) {
    for (int i = 0; i < n; ++i) {
      Vec3 p{4 + (i % 100) * 1.2, 0.8, 4 + (i / 100) * 1.2 * (10000.0 / n)};
      ObjectId id = om.spawn_entity(p, "b:item");
      engine::Object* o = om.get(id);
      if (moving) {
        o->velocity = {1.5, 0, (i % 2) ? 0.5 : -0.5};
        o->acceleration = {0, -10, 0};
      } else {
        o->props.physical = false;  // at rest a dropped item stops colliding
      }
      objects.push_back(o);
      entities.push_back(static_cast<ItemLike*>(o->entity.get()));
      entities.back()->obj = o;
    }
  }
};

}  // namespace objbench
