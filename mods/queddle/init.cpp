#include "mods/queddle/queddle.h"
#include "mods/queddle/units.h"

namespace queddle {

// The engine itself registers nothing; its content comes after it.
void load(engine::Loader& l) {
  load_meat(l);
  load_spider(l);
}

}  // namespace queddle
