#include "mods/grundel/units.h"

namespace grundel {

void load_chat_cmds(engine::Loader&) {}

}  // namespace grundel
