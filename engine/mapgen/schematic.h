#pragma once
// Schematics: a box of node cells placed into the map as one structure (trees, cacti, ...).
//
// Text form (one file per schematic; '#' starts a comment that runs to the end of the line):
//
//   schematic 1
//   size 5 6 5                       # x, y, z extent, each 1..256
//   palette . air                    # KEY NAME [chance=N] [state=N] [force]
//   palette T base:tree force
//   palette L base:leaves chance=200
//   layer 0                          # layer Y [chance=N], then Z rows of X cell tokens
//   . . . . .                        # row z = 0, cells x = 0 .. X-1
//   . . T@3 . .                      # ...
//   layer 1 chance=128
//   ...
//
// Every layer 0..Y-1 appears once, in ascending order, each followed by exactly Z rows of X
// whitespace-separated tokens. A cell token is a palette key followed by optional modifiers
// that override the palette entry's defaults: ":N" chance, "@N" state byte, "!" force. Keys
// are runs of characters other than whitespace and ":@!#".
//
// A chance is the placement probability N/255: 0 never places the cell, 255 (the default)
// always does. A layer chance applies to the whole layer once per placement. A cell that is
// not forced (and not placed with force_placement) replaces only "air" and "ignore", except
// for a decoration placed on ground under liquid: there it replaces the liquid as well.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/vec.h"

namespace engine {

struct SchematicCell {
  uint16_t palette = 0;  // index into Schematic::palette
  uint8_t chance = 255;
  uint8_t state = 0;
  bool force = false;
  bool operator==(const SchematicCell&) const = default;
};

struct Schematic {
  static constexpr int max_side = 256;

  Pos size;                           // extent in x, y, z
  std::vector<std::string> palette;   // node names
  std::vector<SchematicCell> cells;   // index x + size.x * (y + size.y * z)
  std::vector<uint8_t> layer_chance;  // by y, 255 = always

  Schematic() = default;
  // A schematic of the given size, every cell `fill` (chance 0 when fill is empty: nothing).
  Schematic(Pos size, std::string_view fill);

  bool in_bounds(int x, int y, int z) const {
    return x >= 0 && y >= 0 && z >= 0 && x < size.x && y < size.y && z < size.z;
  }
  size_t index(int x, int y, int z) const {
    return size_t(x) + size_t(size.x) * (size_t(y) + size_t(size.y) * size_t(z));
  }
  const SchematicCell& cell(int x, int y, int z) const { return cells[index(x, y, z)]; }
  // The palette index of a name, added when new.
  uint16_t palette_index(std::string_view name);
  // Sets one cell (ignored outside the box).
  void set(Pos p, std::string_view name, uint8_t chance = 255, bool force = false,
           uint8_t state = 0);
  const std::string& name_at(Pos p) const { return palette[cell(p.x, p.y, p.z).palette]; }
  // Size and palette consistent with the cells.
  bool valid() const;
  bool operator==(const Schematic&) const = default;
};

// Reads the text form; nullopt on any error, with a message naming the line in *error.
std::optional<Schematic> parse_schematic(std::string_view text, std::string* error = nullptr);
// Reads a file in the text form; the error names the file.
std::optional<Schematic> load_schematic_file(const std::string& path, std::string* error = nullptr);
// The text form (reads back to an equal schematic).
std::string schematic_to_text(const Schematic& s);

enum class Rotation { r0, r90, r180, r270, random };
// "0", "90", "180", "270", "random"; nullopt for anything else.
std::optional<Rotation> parse_rotation(std::string_view text);

struct SchematicPlacement {
  Rotation rotation = Rotation::r0;
  bool center_x = false, center_y = false, center_z = false;
  bool force_placement = false;  // every cell replaces whatever stands there
  // Node names replaced in the palette before placing (aliases resolved by the placer).
  std::vector<std::pair<std::string, std::string>> replacements;
};

// The turned size of a schematic.
Pos rotated_size(Pos size, Rotation r);
// Where the schematic's local cell lands relative to the lowest corner after a turn, for a
// schematic of the given (unturned) size. A quarter turn takes +z to +x.
Pos rotate_local(Pos local, Pos size, Rotation r);
// The lowest corner of the placed box for a placement at p with the centring flags.
Pos placement_origin(Pos p, Pos turned_size, const SchematicPlacement& pl);

}  // namespace engine
