/*
 * Reads, writes and builds schematics in memory and does the geometry for turning and centring
 * them. parse_schematic walks the text line by line: tokens_of splits a line, its first token
 * selects the branch, and palette entries supply the defaults that cell tokens then override.
 * load_schematic_file wraps that parser for files, and schematic_to_text goes the other way. For a
 * placement, rotated_size comes first, because placement_origin expects the turned size while
 * rotate_local expects the unturned one.
 */
#include "engine/mapgen/schematic.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace engine {

Schematic::Schematic(Pos sz, std::string_view fill) : size(sz) {
  // A non-positive side leaves the schematic wholly empty, so valid() is false and set() ignores
  // every position. Sides above max_side pass here and are caught by valid().
  if (sz.x <= 0 || sz.y <= 0 || sz.z <= 0) {
    size = {};
    return;
  }
  // The fill name takes index 0, which is also the default palette index of a SchematicCell, so
  // the cells assigned below refer to it without further work.
  palette.emplace_back(fill.empty() ? "air" : fill);
  SchematicCell c;
  if (fill.empty()) c.chance = 0;
  cells.assign(size_t(sz.x) * size_t(sz.y) * size_t(sz.z), c);
  layer_chance.assign(size_t(sz.y), 255);
}

// Linear search, so a repeated name gets its existing index and the palette grows only for new
// names.
uint16_t Schematic::palette_index(std::string_view name) {
  for (size_t i = 0; i < palette.size(); ++i)
    if (palette[i] == name) return uint16_t(i);
  palette.emplace_back(name);
  return uint16_t(palette.size() - 1);
}

void Schematic::set(Pos p, std::string_view name, uint8_t chance, bool force, uint8_t state) {
  // Returning before palette_index keeps a position outside the box from adding an unused name to
  // the palette.
  if (!in_bounds(p.x, p.y, p.z)) return;
  cells[index(p.x, p.y, p.z)] = {palette_index(name), chance, state, force};
}

bool Schematic::valid() const {
  if (size.x <= 0 || size.y <= 0 || size.z <= 0) return false;
  // Bounding the sides first keeps the product below small: at most 256 * 256 * 256 = 16777216
  // cells.
  if (size.x > max_side || size.y > max_side || size.z > max_side) return false;
  if (cells.size() != size_t(size.x) * size_t(size.y) * size_t(size.z)) return false;
  if (layer_chance.size() != size_t(size.y)) return false;
  if (palette.empty() || palette.size() > 65535) return false;
  for (const auto& c : cells)
    if (c.palette >= palette.size()) return false;
  return true;
}

namespace {

struct Parser {
  std::string* error;
  int line_no = 0;

  // Records the message with the current line number if the caller asked for one. Parsing stops
  // only because each call site then returns nullopt itself.
  bool fail(const std::string& what) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + what;
    return false;
  }
};

// The tokens are views into the caller's text and live no longer than it does. Treating '\r' as a
// blank makes files with CRLF line ends parse the same, and a '#' cuts the line even in the middle
// of a token.
std::vector<std::string_view> tokens_of(std::string_view line) {
  if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool parse_int(std::string_view s, int lo, int hi, int& out) {
  int v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole string must be consumed, so "12x" and an empty string fail, as does a number too
  // large for int. out is written only on success.
  if (ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
  out = v;
  return true;
}

bool is_key_char(char c) {
  return c != ':' && c != '@' && c != '!' && c != '#';
}

// Several keys may name the same node with different defaults; they then share one palette index.
struct PaletteEntry {
  std::string key;
  uint16_t index = 0;
  SchematicCell defaults;
};

// "chance=N", "state=N" or "force"; false when the token is none of them.
bool parse_attribute(std::string_view tok, SchematicCell& c) {
  int v = 0;
  if (tok == "force") {
    c.force = true;
    return true;
  }
  if (tok.starts_with("chance=") && parse_int(tok.substr(7), 0, 255, v)) {
    c.chance = uint8_t(v);
    return true;
  }
  if (tok.starts_with("state=") && parse_int(tok.substr(6), 0, 255, v)) {
    c.state = uint8_t(v);
    return true;
  }
  return false;
}

}  // namespace

std::optional<Schematic> parse_schematic(std::string_view text, std::string* error) {
  Parser ps{error};
  Schematic s;
  std::vector<PaletteEntry> keys;
  bool have_magic = false, have_size = false;
  // Starts at -1 so that the first layer line must be layer 0; a negative value also means that no
  // layer has begun, which still allows palette lines.
  int layer = -1;  // the layer being read
  int row = 0;     // rows read of that layer

  auto find_key = [&](std::string_view k) -> const PaletteEntry* {
    for (const auto& e : keys)
      if (e.key == k) return &e;
    return nullptr;
  };

  size_t pos = 0;
  // With <= a text ending in a newline gets one more, empty line, and an empty text gets one pass.
  // The loop ends through the checks on end, after the last line is handled.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++ps.line_no;
    auto tok = tokens_of(line);
    if (tok.empty()) {
      if (end == text.size()) break;
      continue;
    }
    if (!have_magic) {
      if (tok.size() != 2 || tok[0] != "schematic" || tok[1] != "1") {
        ps.fail("expected \"schematic 1\"");
        return std::nullopt;
      }
      have_magic = true;
    } else if (tok[0] == "size") {
      int x, y, z;
      if (have_size || tok.size() != 4 || !parse_int(tok[1], 1, Schematic::max_side, x) ||
          !parse_int(tok[2], 1, Schematic::max_side, y) ||
          !parse_int(tok[3], 1, Schematic::max_side, z)) {
        ps.fail("bad or repeated size (three whole numbers 1..256)");
        return std::nullopt;
      }
      have_size = true;
      s.size = {x, y, z};
      s.cells.assign(size_t(x) * size_t(y) * size_t(z), SchematicCell{});
      s.layer_chance.assign(size_t(y), 255);
    } else if (tok[0] == "palette") {
      if (layer >= 0 || tok.size() < 3) {
        ps.fail(
            "palette lines are \"palette KEY NAME [chance=N] [state=N] [force]\" before layers");
        return std::nullopt;
      }
      for (char c : tok[1])
        if (!is_key_char(c)) {
          ps.fail("bad palette key \"" + std::string(tok[1]) + "\"");
          return std::nullopt;
        }
      if (find_key(tok[1])) {
        ps.fail("palette key \"" + std::string(tok[1]) + "\" given twice");
        return std::nullopt;
      }
      PaletteEntry e{std::string(tok[1]), s.palette_index(tok[2]), {}};
      for (size_t i = 3; i < tok.size(); ++i)
        if (!parse_attribute(tok[i], e.defaults)) {
          ps.fail("bad palette attribute \"" + std::string(tok[i]) + "\"");
          return std::nullopt;
        }
      e.defaults.palette = e.index;
      keys.push_back(std::move(e));
    } else if (tok[0] == "layer") {
      int y = 0;
      if (!have_size || keys.empty()) {
        ps.fail("size and palette must come before the layers");
        return std::nullopt;
      }
      // Checks the layer that just ended. The final layer has no successor, so its rows are
      // checked after the loop.
      if (layer >= 0 && row != s.size.z) {
        ps.fail("layer " + std::to_string(layer) + " has " + std::to_string(row) +
                " rows, expected " + std::to_string(s.size.z));
        return std::nullopt;
      }
      if (tok.size() < 2 || tok.size() > 3 || !parse_int(tok[1], 0, s.size.y - 1, y) ||
          y != layer + 1) {
        ps.fail("expected \"layer " + std::to_string(layer + 1) + " [chance=N]\"");
        return std::nullopt;
      }
      if (tok.size() == 3) {
        SchematicCell c;
        // parse_attribute would also accept "state=" and "force", which mean nothing for a layer,
        // hence the prefix test first.
        if (!tok[2].starts_with("chance=") || !parse_attribute(tok[2], c)) {
          ps.fail("bad layer attribute \"" + std::string(tok[2]) + "\"");
          return std::nullopt;
        }
        s.layer_chance[size_t(y)] = c.chance;
      }
      layer = y;
      row = 0;
    } else {
      if (layer < 0) {
        ps.fail("unexpected \"" + std::string(tok[0]) + "\"");
        return std::nullopt;
      }
      if (row >= s.size.z) {
        ps.fail("too many rows in layer " + std::to_string(layer));
        return std::nullopt;
      }
      if (int(tok.size()) != s.size.x) {
        ps.fail("row has " + std::to_string(tok.size()) + " cells, expected " +
                std::to_string(s.size.x));
        return std::nullopt;
      }
      for (int x = 0; x < s.size.x; ++x) {
        std::string_view t = tok[size_t(x)];
        size_t k = 0;
        while (k < t.size() && is_key_char(t[k])) ++k;
        const PaletteEntry* e = find_key(t.substr(0, k));
        if (!e) {
          ps.fail("unknown palette key \"" + std::string(t.substr(0, k)) + "\"");
          return std::nullopt;
        }
        // Starts from the palette defaults, then applies modifiers from left to right. With T
        // declared "force", "T:128@3" gives chance 128, state 3 and force still true, as no
        // modifier clears it. If one is repeated, the last wins.
        SchematicCell c = e->defaults;
        while (k < t.size()) {
          char m = t[k++];
          if (m == '!') {
            c.force = true;
            continue;
          }
          size_t start = k;
          while (k < t.size() && t[k] >= '0' && t[k] <= '9') ++k;
          int v = 0;
          // A modifier without digits leaves an empty string, which parse_int rejects, so "T:"
          // fails just like "T:300".
          if ((m != ':' && m != '@') || !parse_int(t.substr(start, k - start), 0, 255, v)) {
            ps.fail("bad cell \"" + std::string(t) + "\"");
            return std::nullopt;
          }
          (m == ':' ? c.chance : c.state) = uint8_t(v);
        }
        s.cells[s.index(x, layer, row)] = c;
      }
      ++row;
    }
    if (end == text.size()) break;
  }
  ++ps.line_no;
  if (!have_magic) {
    ps.fail("empty schematic");
    return std::nullopt;
  }
  if (!have_size) {
    ps.fail("missing size");
    return std::nullopt;
  }
  // With no layer at all, layer is still -1 and fails here, since size.y is at least 1.
  if (layer != s.size.y - 1 || row != s.size.z) {
    ps.fail("missing layers or rows: expected " + std::to_string(s.size.y) + " layers of " +
            std::to_string(s.size.z) + " rows");
    return std::nullopt;
  }
  return s;
}

std::optional<Schematic> load_schematic_file(const std::string& path, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    if (error) *error = path + ": cannot open";
    return std::nullopt;
  }
  // Generous for a text file of at most 256^3 short tokens, and still a bound.
  constexpr std::streamoff limit = 64ll << 20;
  in.seekg(0, std::ios::end);
  std::streamoff len = in.tellg();
  // tellg gives -1 on failure; the check stops that from becoming a huge size_t below.
  if (len < 0 || len > limit) {
    if (error) *error = path + ": too large";
    return std::nullopt;
  }
  in.seekg(0);
  std::string text(size_t(len), '\0');
  in.read(text.data(), len);
  std::string msg;
  auto s = parse_schematic(text, &msg);
  if (!s && error) *error = path + ": " + msg;
  return s;
}

// Needs vectors that agree with size, as valid() checks. Palette lines carry no attributes, so
// each cell spells out whatever differs from chance 255, state 0 and no force: palette 2, chance
// 128, state 3, forced becomes "p2:128@3!".
std::string schematic_to_text(const Schematic& s) {
  std::ostringstream out;
  out << "schematic 1\nsize " << s.size.x << ' ' << s.size.y << ' ' << s.size.z << '\n';
  // Keys p0, p1, ... never clash with the modifier characters.
  for (size_t i = 0; i < s.palette.size(); ++i)
    out << "palette p" << i << ' ' << s.palette[i] << '\n';
  for (int y = 0; y < s.size.y; ++y) {
    out << "layer " << y;
    if (s.layer_chance[size_t(y)] != 255) out << " chance=" << int(s.layer_chance[size_t(y)]);
    out << '\n';
    for (int z = 0; z < s.size.z; ++z) {
      for (int x = 0; x < s.size.x; ++x) {
        const auto& c = s.cell(x, y, z);
        if (x) out << ' ';
        out << 'p' << c.palette;
        // Without the int casts the stream would print a uint8_t as a character.
        if (c.chance != 255) out << ':' << int(c.chance);
        if (c.state != 0) out << '@' << int(c.state);
        if (c.force) out << '!';
      }
      out << '\n';
    }
  }
  return out.str();
}

// Matches exact text, so "090" and "360" give nullopt.
std::optional<Rotation> parse_rotation(std::string_view text) {
  if (text == "0") return Rotation::r0;
  if (text == "90") return Rotation::r90;
  if (text == "180") return Rotation::r180;
  if (text == "270") return Rotation::r270;
  if (text == "random") return Rotation::random;
  return std::nullopt;
}

Pos rotated_size(Pos size, Rotation r) {
  // A quarter turn swaps the x and z extents; the height never changes.
  if (r == Rotation::r90 || r == Rotation::r270) return {size.z, size.y, size.x};
  return size;
}

// For size 5,6,3 the cell (4,0,2) goes to (2,0,0) at r90, (0,0,0) at r180 and (0,0,4) at r270,
// each inside rotated_size. Rotation::random takes the default branch and turns nothing, so a
// caller must pick a concrete turn beforehand to get one.
Pos rotate_local(Pos l, Pos size, Rotation r) {
  switch (r) {
    case Rotation::r90:
      return {l.z, l.y, size.x - 1 - l.x};
    case Rotation::r180:
      return {size.x - 1 - l.x, l.y, size.z - 1 - l.z};
    case Rotation::r270:
      return {size.z - 1 - l.z, l.y, l.x};
    default:
      return l;
  }
}

// Integer division puts the spare cell of an even extent on the positive side: p.x = 10 with width
// 4 gives origin 9 and cells 9 to 12, while width 5 gives 8 to 12.
Pos placement_origin(Pos p, Pos ts, const SchematicPlacement& pl) {
  if (pl.center_x) p.x -= (ts.x - 1) / 2;
  if (pl.center_y) p.y -= (ts.y - 1) / 2;
  if (pl.center_z) p.z -= (ts.z - 1) / 2;
  return p;
}

}  // namespace engine
