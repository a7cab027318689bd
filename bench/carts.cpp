// Carts: 50 carts running round a loop of 1,000 rails at top speed, a powered rail every 20
// nodes, stepped with the world: the mean cost of a cart step (target 5 us) as the world step
// with the carts less the same world's step without them; the steps in which a cart enters a
// node timed apart from the others (the cart's own step, called directly); and, in the same
// run, a sliding dropped item of the object benchmark for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/object_bench_world.h"
#include "engine/objects/entity.h"
#include "engine/objects/punch.h"
#include "engine/testing/fixture.h"
#include "mods/carrowby/carrowby.h"
#include "mods/grundel/grundel.h"
#include "mods/quibbet/quibbet.h"
#include "mods/ulvarics/ulvarics.h"

namespace {

using engine::ObjectHandle;
using engine::Pos;
using engine::Vec3;
using Clock = std::chrono::steady_clock;

constexpr int kSide = 250;  // 4 x 250 = 1,000 rails
constexpr int kCarts = 50;
constexpr int kPoweredEvery = 20;
constexpr double kDtime = 0.05;

double ns_since(Clock::time_point t0) {
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

engine::test::TestWorldOptions options() {
  engine::test::TestWorldOptions o;
  o.packages = {{"grundel", grundel::load, {}, {}, "mods/grundel"},
                {"carrowby", carrowby::load, {}, {}, "mods/carrowby"},
                {"ulvarics", ulvaric::load, {}, {}, "mods/ulvarics"},
                {"quibbet", quibbet::load, {"grundel", "carrowby"}, {"ulvarics"}, "mods/quibbet"}};
  o.settings = {{"active_radius", "1"}, {"ulvaric.resumetime", "0"}};
  return o;
}

// The loop's cells in order round it.
std::vector<Pos> loop_cells() {
  std::vector<Pos> v;
  for (int x = 0; x < kSide; ++x) v.push_back({x, 1, 0});
  for (int z = 1; z < kSide; ++z) v.push_back({kSide - 1, 1, z});
  for (int x = kSide - 2; x >= 0; --x) v.push_back({x, 1, kSide - 1});
  for (int z = kSide - 2; z >= 1; --z) v.push_back({0, 1, z});
  return v;
}

struct Track {
  engine::test::TestWorld tw{options()};
  std::vector<ObjectHandle> carts;

  explicit Track(bool with_carts) {
    const std::vector<Pos> cells = loop_cells();
    tw.fill({0, 0, 0}, {kSide - 1, 0, 0}, "grundel:stone");
    tw.fill({kSide - 1, 0, 0}, {kSide - 1, 0, kSide - 1}, "grundel:stone");
    tw.fill({0, 0, kSide - 1}, {kSide - 1, 0, kSide - 1}, "grundel:stone");
    tw.fill({0, 0, 0}, {0, 0, kSide - 1}, "grundel:stone");
    for (size_t i = 0; i < cells.size(); ++i) {
      const bool powered = i % kPoweredEvery == 0;
      tw.set(cells[i], powered ? "trambol:powerrail" : "grundel:rail");
      if (powered) quibbet::boost_rail(tw.w(), cells[i], 0.5);
    }
    if (!with_carts) return;
    for (int i = 0; i < kCarts; ++i) {
      ObjectHandle c = tw.w().spawn_entity(Vec3(cells[i * kPoweredEvery + 10]), quibbet::CART);
      c.punch({}, 1, engine::ToolCapabilities{});
      carts.push_back(c);
    }
    tw.step(1, kDtime);
    for (ObjectHandle c : carts) c.set_velocity(c.get_velocity().normalized() * quibbet::speed_max);
    tw.step(20, kDtime);
  }
  // Nobody rides them: keep them from turning back into items.
  void keep() {
    for (ObjectHandle c : carts)
      if (auto* cart = c.entity_as<quibbet::Cart>()) cart->count = 0;
  }
  int moving() const {
    int n = 0;
    for (ObjectHandle c : carts) n += c.valid() && c.get_velocity().length() > 5;
    return n;
  }
};

void BM_CartWorldStep(benchmark::State& state) {
  Track with(true), without(false);
  objbench::World items;
  const int n_items = 2000;
  items.spawn_items(n_items, true);
  double real = 0, base = 0, item_ns = 0;
  for (auto _ : state) {
    with.keep();
    auto t0 = Clock::now();
    with.tw.step(1, kDtime);
    real += ns_since(t0);
    t0 = Clock::now();
    without.tw.step(1, kDtime);
    base += ns_since(t0);

    state.PauseTiming();
    for (size_t i = 0; i < items.objects.size(); ++i) {
      engine::Object* o = items.objects[i];
      if (o->pos.x > 120) o->pos.x = 4;
      o->velocity.x = 1.5;
      o->velocity.z = (i % 2) ? 0.5 : -0.5;
    }
    state.ResumeTiming();
    t0 = Clock::now();
    items.om.step(kDtime);
    items.om.end_step();
    item_ns += ns_since(t0);
  }
  const double iters = double(state.iterations());
  const double cart_us = (real - base) / iters / kCarts / 1000.0;
  const double item_us = item_ns / iters / n_items / 1000.0;
  state.counters["us_per_cart_step"] = cart_us;  // target <= 5
  state.counters["ms_world_step"] = real / iters / 1e6;
  state.counters["ms_world_step_without_carts"] = base / iters / 1e6;
  state.counters["us_per_moving_item"] = item_us;
  state.counters["ratio_to_moving_item"] = cart_us / item_us;
  state.counters["carts_moving"] = with.moving();
}
BENCHMARK(BM_CartWorldStep)->Iterations(400)->Repetitions(5)->ReportAggregatesOnly(true);

// The cart's own step, called directly after the move the engine would make: the steps that
// enter a node (where the rail functions run) apart from those that stay in one.
void BM_CartStepByKind(benchmark::State& state) {
  Track t(true);
  engine::MoveResult none;
  double enter_ns = 0, same_ns = 0;
  long enter = 0, same = 0;
  for (auto _ : state) {
    t.keep();
    for (ObjectHandle c : t.carts) {
      auto* cart = c.entity_as<quibbet::Cart>();
      if (!cart) continue;
      state.PauseTiming();
      const Vec3 v = c.get_velocity(), a = c.get_acceleration();
      const Vec3 v1 = v + a * kDtime;
      c.set_pos(c.get_pos() + (v + v1) * (kDtime * 0.5));
      c.set_velocity(v1);
      const auto before = cart->old_pos;
      state.ResumeTiming();
      const auto t0 = Clock::now();
      cart->on_step(kDtime, none);
      const double ns = ns_since(t0);
      if (cart->old_pos != before) {
        enter_ns += ns;
        ++enter;
      } else {
        same_ns += ns;
        ++same;
      }
    }
  }
  state.counters["us_entering_step"] = enter ? enter_ns / double(enter) / 1000.0 : 0;
  state.counters["us_other_step"] = same ? same_ns / double(same) / 1000.0 : 0;
  state.counters["share_entering"] = double(enter) / double(enter + same);
  state.counters["carts_moving"] = t.moving();
}
BENCHMARK(BM_CartStepByKind)->Iterations(400)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
