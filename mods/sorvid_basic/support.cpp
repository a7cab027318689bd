#include "mods/sorvid/sorvid.h"
#include "mods/sorvid_basic/units.h"

namespace sorvid_basic {

// Other packages' items that serve as ingredients. None of them replaces a fallback module;
// they are the only source of the fruit, cup and milk-bucket groups the dishes ask for.
void load_support(engine::Loader& l) {
  sorvid::support(l, "apple", "grundel:apple");
  sorvid::support(l, "cactus", "grundel:cactus");
  sorvid::support(l, "cup", "grundel:glass");
  sorvid::support(l, "milkbucket", "pemdrow:bucket_milk");
}

}  // namespace sorvid_basic
