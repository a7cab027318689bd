#pragma once
// Placing schematics into a bulk buffer: names resolved once, then cell by cell with the
// turn, centring, chances, the force rules and state-byte turning of facing nodes.
#include <cstdint>
#include <vector>

#include "engine/content/node.h"
#include "engine/core/random.h"
#include "engine/map/map_buffer.h"
#include "engine/mapgen/schematic.h"

namespace engine {

class Registry;

struct ResolvedSchematic {
  const Schematic* schematic = nullptr;
  std::vector<content_t> ids;      // by palette index; replacements applied
  std::vector<uint8_t> turn_kind;  // by palette index: 0 none, 1 full facing, 2 wall-mounted
  bool usable() const { return schematic && !ids.empty(); }
};

// Unregistered names place nothing (they resolve to "ignore", which is skipped).
ResolvedSchematic resolve_schematic(const Schematic& s, const Registry& reg,
                                    const std::vector<std::pair<std::string, std::string>>& repl);

// The state byte of a node of the given turn kind after `quarters` quarter turns (+z -> +x).
uint8_t turn_state(uint8_t state, uint8_t turn_kind, int quarters);

// Places into buf, writing only cells inside `clip` (which should lie in the buffer's area).
// Every chance is drawn whether or not its cell is clipped, so a placement makes the same
// cells on both sides of a clip border. A random turn is drawn first. Answers the lowest
// corner of the placed box. Cells that are not forced also replace the contents marked
// non-zero in `also_replace` (indexed by content id) when it is given.
Pos place_schematic(MapBuffer& buf, const VoxelArea& clip, Pos p, const ResolvedSchematic& rs,
                    const SchematicPlacement& pl, PcgRandom& rng,
                    const std::vector<uint8_t>* also_replace = nullptr);

}  // namespace engine
