/*
 * Registers three cakes, each as a module of its own holding the cake node, its mix item, the
 * cooking recipe from mix to cake and the shaped recipe for the mix. Disabling a cake's module
 * name therefore keeps out all four together. The eat action is chosen when the module runs, so
 * hunger packages that load later have no say in it.
 */
#include <string>
#include <vector>

#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/units.h"

namespace sorvid_basic {

namespace {

// A cake is a small node one walks through; it is eaten from the hand and baked from its mix.
void cake(engine::Loader& l, const std::string& name, const std::string& description,
          const std::string& texture, const std::string& mix, const std::string& mix_description,
          const std::string& extra) {
  sorvid::module(l, name, [&](engine::Loader& m) {
    engine::NodeDef d;
    d.description = S(description);
    d.on_use = sorvid::item_eat(m.world(), 4);
    d.groups = {{"food", 3}, {"crumbly", 3}};
    const std::string top = texture + ".png", side = texture + "_side.png";
    d.tiles = {top, top, side, side, side, side};
    d.walkable = false;
    d.carries_light = true;
    d.drawtype = "nodebox";
    d.node_box.type = engine::NodeBoxDef::Type::fixed;
    // Copies the boxes, so cake_box must be filled before this module runs; a later change does
    // not reach the node.
    d.node_box.fixed = sorvid::state(m.world()).cake_box;
    m.register_node(":sorvid:" + name, std::move(d));
    craftitem(m, {mix, mix_description});
    cooking(m, out(name), out(mix), 10);
    const std::vector<std::string> base{"group:sorvid_flour", "group:sorvid_sugar",
                                        "group:sorvid_egg"};
    // The plain mix is one row of flour, sugar and egg. An extra goes in a row above, in the
    // middle, so carrot sits over the sugar.
    shaped(m, out(mix), extra.empty() ? Rows{base} : Rows{{"", extra, ""}, base});
  });
}

}  // namespace

void load_cakes(engine::Loader& l) {
  cake(l, "cake", "Cake", "sorvid_cake_texture", "cakemix_plain", "Cake Mix", "");
  cake(l, "cake_choco", "Chocolate Cake", "sorvid_cake_choco_texture", "cakemix_choco",
       "Chocolate Cake Mix", "group:sorvid_choco_powder");
  cake(l, "cake_carrot", "Carrot Cake", "sorvid_cake_carrot_texture", "cakemix_carrot",
       "Carrot Cake Mix", "group:sorvid_carrot");
}

}  // namespace sorvid_basic
