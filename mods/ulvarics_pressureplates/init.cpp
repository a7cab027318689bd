/*
 * Runs pressure plates as pairs of off and on nodes that a repeating node timer switches.
 * Registration stores the full base name in both definitions, and the timer callback reads it back
 * to build the name of the other state. Constructing either node starts its timer, so each switch
 * made with set_node also reads the interval setting anew. After a switch the callback sends the
 * matching receptor signal with the pplate rules.
 */
#include "engine/content/craft.h"
#include "mods/ulvarics/ulvarics.h"
#include "mods/ulvarics_pressureplates/ulvarics_pressureplates.h"

namespace ulvarics_pressureplates {

namespace {

constexpr double kDefaultInterval = 0.1;

}  // namespace

double pplate_interval(engine::World& w) {
  double v = ulvaric::setting(w, "pplate_interval", kDefaultInterval);
  return v > 0 ? v : kDefaultInterval;
}

bool pp_on_timer(engine::World& w, engine::Pos pos, double) {
  const engine::Node node = w.get_node(pos);
  const std::string* base = w.def(node).extras.get<std::string>(BASENAME_FIELD);
  // The node here is no plate, so the timer ends.
  if (!base) return false;
  const std::string& name = w.node_name(node);
  const std::vector<engine::ObjectHandle> objs = w.objects_within(engine::Vec3(pos), 1);
  if (objs.empty() && name == *base + "_on") {
    // A full replacement: the new node's construction starts its timer again.
    w.set_node(pos, *base + "_off");
    ulvaric::receptor_off(w, pos, ulvaric::rules(w).pplate);
  } else if (name == *base + "_off") {
    for (const engine::ObjectHandle& o : objs) {
      const double y = o.get_pos().y;
      if (y > pos.y - 1 && y < pos.y) {
        w.set_node(pos, *base + "_on");
        ulvaric::receptor_on(w, pos, ulvaric::rules(w).pplate);
        // One object is enough; going on would replace the node and send the signal again for the
        // next one.
        break;
      }
    }
  }
  return true;
}

void load(engine::Loader& l) {
  ulvaric::register_pressure_plate(
      l, "ulvarics_pressureplates:pressure_plate_wood", "Wooden Pressure Plate",
      {"pelvoss_pressure_plate_wood_off.png", "pelvoss_pressure_plate_wood_off.png",
       "pelvoss_pressure_plate_wood_off_edges.png"},
      {"pelvoss_pressure_plate_wood_on.png", "pelvoss_pressure_plate_wood_on.png",
       "pelvoss_pressure_plate_wood_on_edges.png"},
      "pelvoss_pressure_plate_wood_wield.png", "pelvoss_pressure_plate_wood_inv.png",
      {{"group:wood", "group:wood"}});
  ulvaric::register_pressure_plate(
      l, "ulvarics_pressureplates:pressure_plate_stone", "Stone Pressure Plate",
      {"pelvoss_pressure_plate_stone_off.png", "pelvoss_pressure_plate_stone_off.png",
       "pelvoss_pressure_plate_stone_off_edges.png"},
      {"pelvoss_pressure_plate_stone_on.png", "pelvoss_pressure_plate_stone_on.png",
       "pelvoss_pressure_plate_stone_on_edges.png"},
      "pelvoss_pressure_plate_stone_wield.png", "pelvoss_pressure_plate_stone_inv.png",
      {{"grundel:cobble", "grundel:cobble"}});
}

}  // namespace ulvarics_pressureplates

namespace ulvaric {

namespace {

constexpr double px = 1.0 / 16;

// Takes the top in sixteenths from the cell centre. The bottom is at -8, so -7 gives a plate 1/16
// thick and -7.5 one half as thick.
engine::NodeBoxDef plate_box(double top) {
  engine::NodeBoxDef b;
  b.type = engine::NodeBoxDef::Type::fixed;
  b.fixed = {{{-7 * px, -8 * px, -7 * px}, {7 * px, top * px, 7 * px}}};
  return b;
}

DefPatch variant(std::string_view st, std::vector<std::string> tiles, double top,
                 const RuleList& pplate) {
  // The state is copied into a string and the rules are captured by value, so the patch does not
  // depend on the caller's arguments staying alive.
  return [st = std::string(st), tiles = std::move(tiles), top, pplate](engine::NodeDef& d) {
    SignalRecord rec;
    rec.receptor = Receptor{st, pplate};
    d.tiles = tiles;
    d.node_box = plate_box(top);
    d.selection_box = plate_box(top);
    d.groups = {{"snappy", 2}, {"oddly_breakable_by_hand", 3}};
    // Keeps the pressed form out of the creative inventory, leaving one entry per plate.
    if (st == state::on) d.groups["not_in_creative_inventory"] = 1;
    d.extras.set(std::string(RECORD_KEY), std::move(rec));
  };
}

}  // namespace

void register_pressure_plate(engine::Loader& l, std::string_view basename, std::string description,
                             std::vector<std::string> offtiles, std::vector<std::string> ontiles,
                             std::string wield_image, std::string inventory_image,
                             const std::vector<std::vector<std::string>>& recipe) {
  const std::string base = l.full_name(basename);
  engine::NodeDef common;
  common.drawtype = "nodebox";
  common.carries_light = true;
  common.is_ground_content = false;
  common.description = std::move(description);
  common.inventory_image = std::move(inventory_image);
  common.wield_image = std::move(wield_image);
  // pp_on_timer appends "_on" or "_off" to this, so it has to be the full name and not the
  // basename as passed in.
  common.extras.set(std::string(ulvarics_pressureplates::BASENAME_FIELD), base);
  common.on_timer = ulvarics_pressureplates::pp_on_timer;
  common.on_construction = [](engine::World& w, engine::Pos p) {
    w.timer_start(p, ulvarics_pressureplates::pplate_interval(w));
  };
  const RuleList& pplate = rules(l.world()).pplate;
  register_node(l, basename, common, variant(state::off, std::move(offtiles), -7, pplate),
                variant(state::on, std::move(ontiles), -7.5, pplate));
  l.register_craft(engine::CraftRecipe::shaped(base + "_off", recipe));
}

}  // namespace ulvaric
