// The arrow's step: an arrow in flight (node lookup, radius-1 query, handlers; target 2 us)
// and a stuck one (target 0.25 us) with 1,000 arrows among 2,000 resting dropped items,
// beside the moving dropped item's step (movement with collision and its own step) measured
// in the same run. Each figure is the object's movement plus its step callback, per object
// and step; the median of 11 runs counts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "engine/objects/objects.h"
#include "engine/testing/fixture.h"
#include "mods/arvolin/arvolin.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"

namespace {

using engine::ObjectId;
using engine::Vec3;
using Clock = std::chrono::steady_clock;

constexpr int ITEMS = 2000, ARROWS = 1000;
constexpr double DT = 0.05;

engine::test::TestWorldOptions options() {
  engine::test::TestWorldOptions o;
  o.packages = {{"grundel", grundel::load, {}, {}, "mods/grundel"},
                {"carrowby", carrowby::load, {}, {}, "mods/carrowby"},
                {"arvolin", arvolin::load, {"grundel", "carrowby"}, {}, "mods/arvolin"}};
  // Items never expire, however long the benchmark runs.
  o.settings = {{"active_radius", "1"}, {"item_entity_ttl", "0"}};
  return o;
}

// A stone floor of 128 x 128 nodes at y = 0 with the dropped items resting on it and the
// arrows among them, half a node above.
struct Range {
  engine::test::TestWorld tw{options()};
  engine::ObjectHandle sam;
  std::vector<ObjectId> items, arrows, moving;

  explicit Range(bool stuck) {
    tw.fill({0, 0, 0}, {127, 0, 127}, "grundel:stone");
    sam = tw.add_player("sam", {64, 1, 64});
    engine::World& w = tw.w();
    for (int i = 0; i < ITEMS; ++i) {
      const Vec3 p{2 + (i % 50) * 2.5, 0.8, 2 + (i / 50) * 3.0};
      engine::ObjectHandle h = w.throw_item(p, engine::ItemStack("grundel:dirt"));
      h.entity_as<carrowby::ItemEntity>()->come_to_rest();
      items.push_back(h.id());
    }
    for (int i = 0; i < ARROWS; ++i) {
      const Vec3 p{2.5 + (i % 50) * 2.5, 1.3, 2 + (i / 50) * 6.0};
      arvolin::state(w).tmp = arvolin::Tmp{"arvolin:arrow", sam, "arvolin:arrow", 1};
      engine::ObjectHandle h = w.spawn_entity(p, arvolin::ARROW_ENTITY);
      if (stuck) {
        arvolin::ArrowEntity* a = h.entity_as<arvolin::ArrowEntity>();
        a->stuck = true;
        a->timer2 = 0.2;
        a->node = "grundel:stone";
        a->node_pos = {int32_t(p.x + 0.5), 0, int32_t(p.z + 0.5)};
      }
      arrows.push_back(h.id());
    }
  }
  // Dropped items sliding over the floor, for the baseline.
  void add_moving() {
    engine::World& w = tw.w();
    for (int i = 0; i < ITEMS; ++i) {
      // Rows shorter than the distance they wrap by, so that a wrapped item lands on none.
      const Vec3 p{2 + (i % 40) * 2.5, 0.8, 3.2 + (i / 40) * 2.4};
      moving.push_back(w.throw_item(p, engine::ItemStack("grundel:cobble")).id());
    }
  }
  void keep_flying() {
    for (ObjectId id : arrows) {
      arvolin::ArrowEntity* a = tw.w().object(id).entity_as<arvolin::ArrowEntity>();
      a->timer = 20;
    }
  }
  // Sideways by turns, so that they never drift into each other.
  void keep_sliding(bool even) {
    engine::ObjectManager& om = tw.w().objects();
    for (size_t i = 0; i < moving.size(); ++i) {
      engine::Object* o = om.get(moving[i]);
      if (!o) continue;
      if (o->pos.x > 110) o->pos.x -= 110;
      o->props.physical = true;
      o->velocity = {1.5, o->velocity.y, even ? 0.5 : -0.5};
      o->acceleration = {0, -10, 0};
      if (auto* e = dynamic_cast<carrowby::ItemEntity*>(o->entity.get())) e->physical_state = true;
    }
  }
  // Movement and step callback of each object, in ns for all of them.
  double step(const std::vector<ObjectId>& ids) {
    engine::ObjectManager& om = tw.w().objects();
    const auto t0 = Clock::now();
    for (ObjectId id : ids) {
      engine::Object* o = om.get(id);
      if (!o) continue;
      const engine::MoveResult mr = om.move(*o, DT);
      o->entity->on_step(DT, mr);
    }
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
  }
};

void run(benchmark::State& state, bool stuck) {
  Range r(stuck);
  r.add_moving();
  double arrows = 0, items = 0;
  bool even = false;
  for (auto _ : state) {
    state.PauseTiming();
    r.keep_flying();
    r.keep_sliding(even = !even);
    state.ResumeTiming();
    arrows += r.step(r.arrows);
    items += r.step(r.moving);
  }
  const double n = double(state.iterations());
  for (ObjectId id : r.arrows)
    if (!r.tw.w().object(id).valid()) state.SkipWithError("an arrow went away");
  for (ObjectId id : r.moving)
    if (!r.tw.w().object(id).valid()) state.SkipWithError("a moving item went away");
  state.counters["us_per_arrow"] = arrows / n / ARROWS / 1000.0;  // flying <= 2, stuck <= 0.25
  state.counters["us_per_moving_item"] = items / n / ITEMS / 1000.0;
  state.counters["ratio_to_moving_item"] = (arrows / ARROWS) / (items / ITEMS);
}

void BM_ArrowInFlight(benchmark::State& state) {
  run(state, false);
}
void BM_ArrowStuck(benchmark::State& state) {
  run(state, true);
}
BENCHMARK(BM_ArrowInFlight)->Repetitions(11)->ReportAggregatesOnly(true);
BENCHMARK(BM_ArrowStuck)->Repetitions(11)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
