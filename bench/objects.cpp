// The object step and object queries: resting dropped-item-like entities (target 0.25 us
// each, 10,000 of them within 2.5 ms), moving ones with collision (target 2 us each), and
// radius queries among 10,000 objects against a brute-force scan of the same objects.
// Every figure comes with a baseline measured in the same run; the median of 11 runs counts.
#include "engine/objects/objects.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "engine/content/registry.h"
#include "engine/core/random.h"
#include "engine/map/map.h"

namespace {

using engine::Entity;
using engine::MoveResult;
using engine::ObjectId;
using engine::Pos;
using engine::Vec3;
using Clock = std::chrono::steady_clock;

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

// The baseline: the entities' own step work called directly, without the engine around it.
double baseline_ns(World& w, const MoveResult& none) {
  auto t0 = Clock::now();
  for (ItemLike* e : w.entities) e->work(0.05, none);
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_RestingItems(benchmark::State& state) {
  World w;
  int n = int(state.range(0));
  w.spawn_items(n, false);
  MoveResult none;
  double real = 0, base = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    w.om.step(0.05);
    w.om.end_step();
    real += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    base += baseline_ns(w, none);
  }
  double iters = double(state.iterations());
  state.counters["us_per_entity"] = real / iters / n / 1000.0;  // target <= 0.25
  state.counters["ms_per_step"] = real / iters / 1e6;           // 10,000: target <= 2.5
  state.counters["ratio_to_baseline"] = real / base;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_RestingItems)->Arg(10000)->Repetitions(11)->ReportAggregatesOnly(true);

void BM_MovingItems(benchmark::State& state) {
  World w;
  int n = int(state.range(0));
  w.spawn_items(n, true);
  MoveResult none;
  double real = 0, base = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Keep them sliding over the floor inside the loaded area.
    for (size_t i = 0; i < w.objects.size(); ++i) {
      engine::Object* o = w.objects[i];
      if (o->pos.x > 120) o->pos.x = 4;
      o->velocity.x = 1.5;
      o->velocity.z = (i % 2) ? 0.5 : -0.5;
    }
    state.ResumeTiming();
    auto t0 = Clock::now();
    w.om.step(0.05);
    w.om.end_step();
    real += std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    base += baseline_ns(w, none);
  }
  double iters = double(state.iterations());
  state.counters["us_per_entity"] = real / iters / n / 1000.0;  // target <= 2
  state.counters["ratio_to_baseline"] = real / base;
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_MovingItems)->Arg(2000)->Repetitions(11)->ReportAggregatesOnly(true);

void BM_RadiusQuery(benchmark::State& state) {
  World w;
  engine::Random r(11);
  std::vector<ObjectId> ids;
  for (int i = 0; i < 10000; ++i) {
    Vec3 p{r.next_double() * 400 - 200, r.next_double() * 60, r.next_double() * 400 - 200};
    w.om.spawn_entity(p, "b:item");
  }
  std::vector<const engine::Object*> all;
  for (ObjectId id : w.om.ids()) all.push_back(w.om.get(id));
  std::vector<Vec3> centres;
  for (int i = 0; i < 64; ++i)
    centres.push_back(
        {r.next_double() * 400 - 200, r.next_double() * 60, r.next_double() * 400 - 200});
  double radius = double(state.range(0));
  double real = 0, base = 0;
  size_t found = 0, brute_found = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (const Vec3& c : centres) found += w.om.objects_within(c, radius).size();
    auto t1 = Clock::now();
    for (const Vec3& c : centres) {
      std::vector<ObjectId> out;
      for (const engine::Object* o : all)
        if ((o->pos - c).dot(o->pos - c) <= radius * radius) out.push_back(o->id);
      brute_found += out.size();
      benchmark::DoNotOptimize(out.data());
    }
    auto t2 = Clock::now();
    real += std::chrono::duration<double, std::nano>(t1 - t0).count();
    base += std::chrono::duration<double, std::nano>(t2 - t1).count();
  }
  if (found != brute_found) state.SkipWithError("the index and the scan disagree");
  double queries = double(state.iterations()) * double(centres.size());
  state.counters["us_per_query"] = real / queries / 1000.0;
  state.counters["brute_us_per_query"] = base / queries / 1000.0;
  state.counters["ratio_to_brute_force"] = real / base;
}
BENCHMARK(BM_RadiusQuery)->Arg(8)->Arg(32)->Repetitions(11)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
