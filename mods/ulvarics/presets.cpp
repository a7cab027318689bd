// The named rule presets, `rules` of `ulvaric`.
#include "engine/core/facing.h"
#include "mods/ulvarics/state.h"

namespace ulvaric {

namespace {

// Puts `first` in front of `rest`, as the table merge does with a one-entry destination.
RuleList prepend(Rule first, const RuleList& rest) {
  std::vector<Rule> out{std::move(first)};
  out.insert(out.end(), rest.flat().begin(), rest.flat().end());
  return RuleList(std::move(out));
}

// The first of six sets whose direction test holds: x = 1, y = 1, z = 1, x = -1, y = -1, z = -1.
struct SixWays {
  RuleList xp, yp, zp, xn, yn, zn;
  const RuleList& pick(engine::Pos d) const {
    if (d.x == 1) return xp;
    if (d.y == 1) return yp;
    if (d.z == 1) return zp;
    if (d.x == -1) return xn;
    if (d.y == -1) return yn;
    return zn;
  }
};

Presets make_presets() {
  Presets p;
  p.default_ = RuleList{{0, 0, -1}, {1, 0, 0},   {-1, 0, 0}, {0, 0, 1},  {1, 1, 0},  {1, -1, 0},
                        {-1, 1, 0}, {-1, -1, 0}, {0, 1, 1},  {0, -1, 1}, {0, 1, -1}, {0, -1, -1}};
  p.floor = prepend({0, -1, 0}, p.default_);
  p.pplate = prepend({0, -2, 0}, p.floor);
  p.buttonlike = RuleList{{1, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, -1, 1}, {1, -1, -1}, {2, 0, 0}};
  p.flat = RuleList{{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  p.alldirs = RuleList{{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

  SixWays wall;
  wall.xp = rotate_rules_down(p.floor);
  wall.xn = rotate_rules_up(p.floor);
  wall.yp = rotate_rules_up(rotate_rules_up(p.floor));
  wall.yn = p.floor;
  wall.zp = rotate_rules_left(rotate_rules_up(p.floor));
  wall.zn = rotate_rules_right(rotate_rules_up(p.floor));
  p.wallmounted_get = [wall](const engine::World&, engine::Node n) {
    return wall.pick(engine::wallmounted_to_dir(n.state));
  };

  SixWays button;
  button.xp = p.buttonlike;
  button.xn = rotate_rules_right(rotate_rules_right(p.buttonlike));
  button.yp = rotate_rules_down(p.buttonlike);
  button.yn = rotate_rules_up(p.buttonlike);
  button.zp = rotate_rules_right(p.buttonlike);
  button.zn = rotate_rules_left(p.buttonlike);
  p.buttonlike_get = [button](const engine::World&, engine::Node n) {
    return button.pick(engine::facedir_to_dir(n.state));
  };
  return p;
}

}  // namespace

State::State() : presets(make_presets()) {}

const Presets& rules(engine::World& w) {
  return state_of(w).presets;
}

void load_presets(engine::Loader& l) {
  // Built with the package state; touching it here makes them exist from this unit on.
  (void)rules(l.world());
}

}  // namespace ulvaric
