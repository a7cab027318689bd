/*
 * Describes two beds, a fancy one with legs, posts and headboard and a simple one with a plain
 * slab for each half, and hands both to register_bed. Boxes are measured from the centre of their
 * own cell for a bed of state 0, whose head lies towards +z.
 */
#include "mods/dorvane/dorvane.h"
#include "mods/dorvane/units.h"

namespace dorvane {

namespace {

engine::Aabb box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return {{x0, y0, z0}, {x1, y1, z1}};
}

const std::string wool = "group:wool", wood = "group:wood";

}  // namespace

void load_beds(engine::Loader& l) {
  // Measured from the foot's cell, so z runs on to 1.5: one cell for the foot and one for the
  // head, which has no selection box of its own.
  const engine::Aabb both_cells = box(-0.5, -0.5, -0.5, 0.5, 0.06, 1.5);

  BedDef fancy;
  fancy.description = "Fancy Bed";
  fancy.inventory_image = fancy.wield_image = "dorvane_bed_fancy.png";
  fancy.tiles_bottom = {"dorvane_bed_top1.png",  "grundel_wood.png",
                        "dorvane_bed_side1.png", "dorvane_bed_side1.png^[transformFX",
                        "grundel_wood.png",      "dorvane_bed_foot.png"};
  fancy.tiles_top = {"dorvane_bed_top2.png",  "grundel_wood.png",
                     "dorvane_bed_side2.png", "dorvane_bed_side2.png^[transformFX",
                     "dorvane_bed_head.png",  "grundel_wood.png"};
  // Frame and mattress run up to z = 0.5, where those of the head half begin at its own -0.5, so
  // the two cells join without a gap.
  fancy.nodebox_bottom = {
      box(-0.5, -0.5, -0.5, -0.375, -0.0625, -0.375),  // legs at the foot corners
      box(0.375, -0.5, -0.5, 0.5, -0.0625, -0.375),
      box(-0.5, -0.375, -0.5, 0.5, -0.125, 0.5),            // frame
      box(-0.4375, -0.125, -0.4375, 0.4375, -0.0625, 0.5),  // mattress
  };
  fancy.nodebox_top = {
      box(-0.5, -0.5, 0.375, -0.375, 0.1875, 0.5),  // posts at the far corners
      box(0.375, -0.5, 0.375, 0.5, 0.1875, 0.5),
      box(-0.375, -0.375, 0.4375, 0.375, 0.125, 0.5),       // headboard
      box(-0.5, -0.375, -0.5, 0.5, -0.125, 0.4375),         // frame
      box(-0.4375, -0.125, -0.5, 0.4375, -0.0625, 0.4375),  // mattress
  };
  fancy.selectionbox = both_cells;
  // The stick in the top row is all that sets this recipe apart from the simple bed's two rows.
  fancy.recipe = {{"", "", "group:stick"}, {wool, wool, wool}, {wood, wood, wood}};
  register_bed(l, "dorvane:fancy_bed", fancy);

  BedDef simple;
  simple.description = "Simple Bed";
  simple.inventory_image = simple.wield_image = "dorvane_bed.png";
  // The transparent tile covers the face where the halves meet: +z, the fifth tile, on the foot
  // and -z, the sixth, on the head.
  simple.tiles_bottom = {"dorvane_bed_top_bottom.png^[transformR90",
                         "grundel_wood.png",
                         "dorvane_bed_side_bottom_r.png",
                         "dorvane_bed_side_bottom_r.png^[transformfx",
                         "dorvane_transparent.png",
                         "dorvane_bed_side_bottom.png"};
  simple.tiles_top = {"dorvane_bed_top_top.png^[transformR90",
                      "grundel_wood.png",
                      "dorvane_bed_side_top_r.png",
                      "dorvane_bed_side_top_r.png^[transformfx",
                      "dorvane_bed_side_top.png",
                      "dorvane_transparent.png"};
  simple.nodebox_bottom = {box(-0.5, -0.5, -0.5, 0.5, 0.06, 0.5)};
  simple.nodebox_top = {box(-0.5, -0.5, -0.5, 0.5, 0.06, 0.5)};
  simple.selectionbox = both_cells;
  simple.recipe = {{wool, wool, wool}, {wood, wood, wood}};
  register_bed(l, "dorvane:bed", simple);
}

}  // namespace dorvane
