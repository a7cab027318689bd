#pragma once
// The rotation tool: a tool item that turns nodes, and the rule by which a node answers it.
// A node takes part through a rotation handler kept in its definition's extras:
//   vellip::set_handler(def, vellip::rotate_simple);
// The tool calls the handler with the node's position, the node, the user, the mode and the
// state byte it proposes; true means the turn is done (the handler did it), false refuses it.
// A node with a turning facing and no handler is turned by the tool itself; any other node is
// left alone.
#include <cstdint>
#include <functional>

#include "engine/content/defs.h"
#include "engine/content/node.h"
#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace vellip {

enum Mode : int {
  ROTATE_FACE = 1,  // a quarter turn about the axis the node's top points along
  ROTATE_AXIS = 2,  // the node's top to the next axis, keeping the quarter turn
};

// What the tool asks a node's handler.
struct Rotation {
  engine::Pos pos;
  engine::Node node;  // the node as it stands
  engine::ObjectHandle user;
  Mode mode;
  uint8_t new_state;  // the state byte the tool proposes
};
using Handler = std::function<bool(engine::World&, const Rotation&)>;

// The key of the handler in NodeDef::extras.
inline constexpr const char* HANDLER_KEY = "vellip:on_rotate";
// The tool item.
inline constexpr const char* TOOL = "vellip:rotator";

void set_handler(engine::NodeDef& def, Handler handler);
// nullptr when the node has none.
const Handler* handler_of(const engine::NodeDef& def);

// Refuses every turn.
bool disallow(engine::World& w, const Rotation& r);
// The quarter turn about the facing only: swaps the node to the proposed state byte (its
// metadata stays) and answers true; any other mode is refused.
bool rotate_simple(engine::World& w, const Rotation& r);

// The state byte the tool proposes for a facing `state` (out of 0..23 counts as 0): the next
// quarter turn (face) or the next axis (axis).
uint8_t proposed_state(uint8_t state, Mode mode);

// What one use of the tool does at pos: the protection query (a violation report when
// refused), the proposal, then the node's handler or the tool's own turn. Answers whether the
// node was turned.
bool rotate_node(engine::World& w, engine::Pos pos, engine::ObjectHandle user, Mode mode);

void load(engine::Loader& l);

}  // namespace vellip
