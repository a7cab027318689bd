// Loader registrations of periodic and load-time node actions.
#include <cmath>

#include "engine/server/abm.h"
#include "engine/server/loader.h"
#include "engine/server/sim.h"
#include "engine/server/world_impl.h"

namespace engine {

void Loader::register_abm(AbmDef def) {
  if (!world_.impl().loading) throw LoadError("register_abm: registrations are closed after load");
  if (!def.action) throw LoadError("register_abm: \"" + def.label + "\" has no action");
  // The finite test is needed beside the sign test: NaN compares false with <= 0 and positive
  // infinity is above 0, so both would pass the second test alone.
  if (!std::isfinite(def.interval) || def.interval <= 0)
    throw LoadError("register_abm: \"" + def.label + "\" needs a positive interval");
  // Set after the checks and before the move, replacing any package the caller filled in.
  def.package = package_;
  sim_state(world_).abms.add(std::move(def));
}

void Loader::register_lbm(LbmDef def) {
  if (!world_.impl().loading) throw LoadError("register_lbm: registrations are closed after load");
  // Here an empty label is an error, while register_abm accepts one and uses it only in its
  // messages.
  if (def.label.empty()) throw LoadError("register_lbm: a load-time action needs a label");
  if (!def.action) throw LoadError("register_lbm: \"" + def.label + "\" has no action");
  def.package = package_;
  sim_state(world_).lbms.add(std::move(def));
}

}  // namespace engine
