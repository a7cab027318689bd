/*
 * Turns a map block into one self-contained byte row and back. encode() tries a short form holding
 * a single node for the whole block and otherwise builds a payload in payload_, compresses it and
 * puts it behind a small header; seal() then writes the checksum into that header. decode() runs
 * the same path in reverse, checking the version and checksum first and then reading fields in
 * exactly the order encode() wrote them. Both directions work in the codec's member buffers, so
 * calls on one codec must not overlap.
 */
#include "engine/map/block_codec.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/map/node_rows.h"

namespace engine {

namespace {

// Values of the form byte, which sits just before the flags or the compressed frame and tells
// decode() which of the two layouts follows.
constexpr uint8_t kFormUniform = 0;
constexpr uint8_t kFormFull = 1;
constexpr uint8_t kFlagGenerated = 1;
constexpr uint8_t kFlagLight = 2;
// Followed by the timestamp (f64) right after the flags byte; absent means never active.
constexpr uint8_t kFlagTimestamp = 4;
// Blocks saved before the timestamp existed; they read as never active.
constexpr uint8_t kVersionNoTimestamp = 1;
// A saved block holds far less; anything larger is damaged or hostile.
constexpr size_t kMaxPayload = 16u << 20;
// The largest length a 16-bit prefix can state; longer names are cut to it so that prefix and
// bytes agree.
constexpr size_t kMaxName = 0xffff;
// Rows before the checksum.
constexpr uint8_t kVersionNoChecksum = 2;
constexpr size_t kChecksumBytes = 4;

// CRC-32 (the common reflected polynomial), eight bytes a round: every block load checks one.
constexpr auto kCrcTables = [] {
  std::array<std::array<uint32_t, 256>, 8> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[0][i] = c;
  }
  // Each table extends the one before by a zero byte: t[k][i] is the remainder of byte i followed
  // by k zero bytes. The tables must be filled in rising k, since each entry is derived from t[k -
  // 1].
  for (uint32_t i = 0; i < 256; ++i)
    for (size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xff];
  return t;
}();

// Folds eight bytes a round through the tables, then finishes the last zero to seven bytes one at
// a time. Bytes are assembled by shifts, so the result does not depend on the host's byte order.
uint32_t crc32(std::string_view data) {
  const auto* p = reinterpret_cast<const unsigned char*>(data.data());
  size_t n = data.size();
  uint32_t c = 0xffffffffu;
  const auto& t = kCrcTables;
  for (; n >= 8; p += 8, n -= 8) {
    uint32_t lo =
        c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    // The first byte of the group has seven bytes after it and so uses table 7, the last has none
    // and uses table 0. Only the first four are mixed with the running value, because it is four
    // bytes wide.
    c = t[7][lo & 0xff] ^ t[6][(lo >> 8) & 0xff] ^ t[5][(lo >> 16) & 0xff] ^ t[4][lo >> 24] ^
        t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
  }
  for (; n > 0; ++p, --n) c = t[0][(c ^ *p) & 0xff] ^ (c >> 8);
  return c ^ 0xffffffffu;
}

// Low byte first, whatever the host's order, to match Reader::u16(): 0x0102 is stored as 02 01.
void put_u16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char(v >> 8));
}
void put_u32(std::string& s, uint32_t v) {
  for (int k = 0; k < 4; ++k) s.push_back(char((v >> (8 * k)) & 0xff));
}
void put_f64(std::string& s, double d) {
  uint64_t v = std::bit_cast<uint64_t>(d);
  for (int k = 0; k < 8; ++k) s.push_back(char((v >> (8 * k)) & 0xff));
}
// The prefix keeps only the low 16 bits of the length, so callers cut the text to kMaxName
// beforehand.
void put_str16(std::string& s, std::string_view t) {
  put_u16(s, uint16_t(t.size()));
  s.append(t);
}
void put_str32(std::string& s, std::string_view t) {
  put_u32(s, uint32_t(t.size()));
  s.append(t);
}

// Bounds-checked reader: every read fails once the data runs out.
struct Reader {
  const unsigned char* p;
  size_t n, at = 0;
  // Once false it stays false, so a caller can make several reads and test once before using the
  // values.
  bool ok = true;
  Reader(std::string_view s) : p(reinterpret_cast<const unsigned char*>(s.data())), n(s.size()) {}
  // `at` stays at or below n, so the subtraction cannot wrap; testing at + k instead could
  // overflow for a huge k taken from the data.
  bool need(size_t k) {
    if (!ok || n - at < k) ok = false;
    return ok;
  }
  // A failed read gives 0 and leaves `at` where it was; that 0 means nothing until ok has been
  // checked.
  uint8_t u8() { return need(1) ? p[at++] : 0; }
  uint16_t u16() {
    if (!need(2)) return 0;
    uint16_t v = uint16_t(p[at] | (p[at + 1] << 8));
    at += 2;
    return v;
  }
  uint32_t u32() {
    if (!need(4)) return 0;
    uint32_t v = 0;
    for (int k = 0; k < 4; ++k) v |= uint32_t(p[at + k]) << (8 * k);
    at += 4;
    return v;
  }
  double f64() {
    if (!need(8)) return 0;
    uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v |= uint64_t(p[at + k]) << (8 * k);
    at += 8;
    return std::bit_cast<double>(v);
  }
  std::string_view bytes(size_t k) {
    if (!need(k)) return {};
    std::string_view v(reinterpret_cast<const char*>(p + at), k);
    at += k;
    return v;
  }
  // Also false when bytes are left over, so a row with extra data at its end is refused.
  bool done() const { return ok && at == n; }
};

bool finite(double d) {
  return std::isfinite(d);
}

// Content ids to local ids split into low and high byte planes.
void to_planes(const content_t* __restrict ids, const uint16_t* __restrict local_of,
               unsigned char* __restrict lo, unsigned char* __restrict hi) {
  for (int i = 0; i < BLOCK_VOLUME; ++i) {
    // Local id 300, for example, becomes low byte 44 and high byte 1.
    uint16_t l = local_of[ids[i]];
    lo[i] = uint8_t(l & 0xff);
    hi[i] = uint8_t(l >> 8);
  }
}

// The four planes back to nodes, row by row, counting each local id in counts (zeroed, one
// per name); false when an id is past the name table.
bool from_planes(const unsigned char* __restrict planes, const content_t* __restrict table,
                 uint16_t kinds, Node* __restrict out, uint16_t* __restrict counts) {
  const unsigned char *lo = planes, *hi = planes + BLOCK_VOLUME;
  const unsigned char *light = planes + 2 * BLOCK_VOLUME, *state = planes + 3 * BLOCK_VOLUME;
  // hi_any stays 0 only when every local id is below 256. lo_max is then the largest id in the
  // block, and one comparison with kinds covers all nodes.
  unsigned char hi_any = 0, lo_max = 0;
  for (int i = 0; i < BLOCK_VOLUME; ++i) {
    hi_any |= hi[i];
    lo_max = std::max(lo_max, lo[i]);
  }
  alignas(16) content_t ids[16];
  if (!hi_any) {
    // Up to 256 names (nearly every block): rows of one id are common and go at once.
    if (lo_max >= kinds) return false;
    for (int r = 0; r < BLOCK_VOLUME; r += 16) {
      const unsigned char* l = lo + r;
      if (rows::bytes_uniform(l)) {
        // Every node in the row shares one local id, so a single table lookup and a single
        // addition of 16 replace sixteen of each.
        std::fill_n(ids, 16, table[l[0]]);
        counts[l[0]] = uint16_t(counts[l[0]] + 16);
      } else {
        for (int x = 0; x < 16; ++x) {
          ids[x] = table[l[x]];
          ++counts[l[x]];
        }
      }
      rows::merge(ids, light + r, state + r, out + r);
    }
    return true;
  }
  for (int r = 0; r < BLOCK_VOLUME; r += 16) {
    for (int x = 0; x < 16; ++x) {
      uint16_t l = uint16_t(lo[r + x] | (hi[r + x] << 8));
      // Checked before the lookup, as the table has only `kinds` entries. Rows merged before a bad
      // id stay written in `out`.
      if (l >= kinds) return false;
      ids[x] = table[l];
      ++counts[l];
    }
    rows::merge(ids, light + r, state + r, out + r);
  }
  return true;
}

// Tests the flag, not the value, so the flags byte and the presence of the eight bytes cannot
// disagree.
void put_timestamp(std::string& s, double timestamp, uint8_t flags) {
  if (flags & kFlagTimestamp) put_f64(s, timestamp);
}

}  // namespace

// local_of_ has a slot for every 16-bit content id. Slots keep values from earlier blocks;
// encode() overwrites those of the current block's kinds before to_planes() reads them.
BlockCodec::BlockCodec(Registry& reg, int zstd_level)
    : reg_(reg), zstd_(zstd_level), local_of_(size_t(1) << 16, 0) {}

const std::string& BlockCodec::name_of(content_t c) const {
  if (!names_) return reg_.name(c);
  // An id past the table's end takes the name stored for CONTENT_UNKNOWN, so a table that is set
  // must hold that entry.
  return c < names_->size() ? (*names_)[c] : (*names_)[CONTENT_UNKNOWN];
}

namespace {

// The version byte and room for the checksum, filled in by seal().
void start_row(std::string& out) {
  out.push_back(char(BLOCK_FORMAT_VERSION));
  out.append(kChecksumBytes, '\0');
}

// Needs a finished row begun by start_row(): the sum covers everything from the form byte on, so
// bytes changed or appended later would make decode() refuse it. The version byte is not covered.
std::string seal(std::string out) {
  uint32_t crc = crc32(std::string_view(out).substr(1 + kChecksumBytes));
  for (size_t k = 0; k < kChecksumBytes; ++k) out[1 + k] = char((crc >> (8 * k)) & 0xff);
  return out;
}

}  // namespace

std::string BlockCodec::encode(const MapBlock& b) {
  std::string out;
  // -1 (never active) is the default and costs nothing.
  const bool stamped = b.timestamp != -1 && finite(b.timestamp);
  // A timestamp that is not finite is left out as well and reads back as -1.
  uint8_t flags = uint8_t((b.generated ? kFlagGenerated : 0) | (b.light_computed ? kFlagLight : 0) |
                          (stamped ? kFlagTimestamp : 0));
  // Entries with empty metadata count as none, so they do not force the full form.
  bool no_meta =
      std::all_of(b.meta().begin(), b.meta().end(), [](auto& e) { return e.second.empty(); });
  if (b.is_uniform() && no_meta && b.timers().empty() && b.objects().empty()) {
    const Node first = b.node(0);
    const std::string& name = name_of(first.content);
    // The short form stores the name length in one byte; a name of 256 bytes or more goes to the
    // full form.
    bool same = name.size() <= 0xff;
    // Content is left to is_uniform(); this walk compares only light and state with node 0. flat()
    // skips it, so flat() may hold only where those are equal throughout.
    for (int i = 1; same && !b.flat() && i < BLOCK_VOLUME; ++i)
      same = b.node(uint16_t(i)).light == first.light && b.node(uint16_t(i)).state == first.state;
    if (same) {
      // For the name "air" without a timestamp the row is 1 version + 4 checksum + 1 form + 1
      // flags + 1 length + 3 name + 1 light + 1 state = 13 bytes.
      start_row(out);
      out.push_back(char(kFormUniform));
      out.push_back(char(flags));
      put_timestamp(out, b.timestamp, flags);
      out.push_back(char(name.size()));
      out.append(name);
      out.push_back(char(first.light));
      out.push_back(char(first.state));
      return seal(std::move(out));
    }
  }
  const Node* nodes = b.nodes();

  std::string& s = payload_;
  s.clear();
  s.push_back(char(flags));
  put_timestamp(s, b.timestamp, flags);
  const size_t kinds = b.content_kinds();
  put_u16(s, uint16_t(kinds));
  for (size_t k = 0; k < kinds; ++k) {
    content_t c = b.content_at(k);
    // A name's position in the table is its local id, so the ids themselves need no storing.
    local_of_[c] = uint16_t(k);
    const std::string& name = name_of(c);
    put_str16(s, std::string_view(name).substr(0, kMaxName));
  }
  size_t at = s.size();
  s.resize(at + BLOCK_VOLUME * 4);
  // Valid only until s grows again: all four planes must be filled before the next put.
  auto* w = reinterpret_cast<unsigned char*>(s.data() + at);
  // Planes (ids low bytes, ids high bytes, light, state) compress better than interleaved.
  content_t ids[BLOCK_VOLUME];
  for (int r = 0; r < BLOCK_VOLUME; r += 16)
    rows::split(nodes + r, ids + r, w + 2 * BLOCK_VOLUME + r, w + 3 * BLOCK_VOLUME + r);
  to_planes(ids, local_of_.data(), w, w + BLOCK_VOLUME);
  // Empty metadata is not kept.
  size_t nmeta = 0;
  // Must use the same test as the loop below, because decode() reads exactly this many entries.
  for (auto& [i, m] : b.meta()) nmeta += !m.empty();
  put_u16(s, uint16_t(nmeta));
  for (auto& [i, m] : b.meta()) {
    if (m.empty()) continue;
    put_u16(s, i);
    put_str32(s, m.serialize());
  }
  put_u16(s, uint16_t(b.timers().size()));
  for (auto& [i, t] : b.timers()) {
    put_u16(s, i);
    put_f64(s, t.timeout);
    put_f64(s, t.elapsed);
  }
  put_u32(s, uint32_t(b.objects().size()));
  for (const StaticObject& o : b.objects()) {
    put_str16(s, std::string_view(o.name).substr(0, kMaxName));
    put_f64(s, o.pos.x);
    put_f64(s, o.pos.y);
    put_f64(s, o.pos.z);
    put_str32(s, o.data);
  }
  start_row(out);
  out.push_back(char(kFormFull));
  // Failure gives an empty string, which decode() refuses as too short; callers have to check for
  // it before storing the row.
  if (!zstd_.compress(s, frame_)) return {};
  out.append(frame_);
  return seal(std::move(out));
}

std::unique_ptr<MapBlock> BlockCodec::decode(std::string_view data, Pos bp) {
  // decode() writes every node, so the block is not filled first.
  auto b = std::make_unique<MapBlock>(bp, MapBlock::Unfilled{});
  if (!decode(data, *b)) return nullptr;
  return b;
}

bool BlockCodec::decode(std::string_view data, MapBlock& out) {
  if (data.size() < 2) return false;
  const uint8_t version = uint8_t(data[0]);
  if (version != BLOCK_FORMAT_VERSION && version != kVersionNoChecksum &&
      version != kVersionNoTimestamp)
    return false;
  if (version == BLOCK_FORMAT_VERSION) {
    // The checksum covers everything after it; the rest reads as a row of version 2.
    if (data.size() < 1 + kChecksumBytes + 2) return false;
    uint32_t want = 0;
    for (size_t k = 0; k < kChecksumBytes; ++k) want |= uint32_t(uint8_t(data[1 + k])) << (8 * k);
    // A row V C0 C1 C2 C3 F becomes C3 F, putting the form at data[1] as in the older versions.
    // data[0] is now a checksum byte, so the version must come from the local read earlier.
    data = data.substr(kChecksumBytes);  // keeps the version byte's place for the offsets below
    if (crc32(data.substr(1)) != want) return false;
  }
  // An unknown bit could mean extra fields this reader would misplace, so such rows are refused.
  // In version 1 the timestamp bit counts as unknown.
  const uint8_t known_flags =
      uint8_t(kFlagGenerated | kFlagLight | (version == kVersionNoTimestamp ? 0 : kFlagTimestamp));
  // A value that is not finite is reported through r.ok, so callers must test the reader before
  // using the result.
  auto read_timestamp = [&](Reader& r, uint8_t flags) {
    if (!(flags & kFlagTimestamp)) return -1.0;
    double t = r.f64();
    if (!finite(t)) r.ok = false;
    return t;
  };
  // CONTENT_UNKNOWN comes back both for an unregistered name and for the unknown content's own
  // name; comparing names tells them apart, and only the first is interned. Decoding can therefore
  // add to the registry.
  auto id_of = [&](std::string_view name) -> content_t {
    content_t id = reg_.id(name);
    if (id == CONTENT_UNKNOWN && name != reg_.name(CONTENT_UNKNOWN)) id = reg_.intern_unknown(name);
    return id;
  };
  // The loops below only add entries, and one left from before would make emplace fail as a
  // duplicate.
  out.clear_extras();
  const uint8_t form = uint8_t(data[1]);
  if (form == kFormUniform) {
    Reader r(data.substr(2));
    uint8_t flags = r.u8();
    if (flags & ~known_flags) return false;
    double timestamp = read_timestamp(r, flags);
    std::string_view name = r.bytes(r.u8());
    uint8_t light = r.u8(), state = r.u8();
    // One test covers all the reads above, and it comes before id_of() so that a cut-off row
    // interns no name.
    if (!r.done() || name.empty()) return false;
    out.fill_all(Node{id_of(name), light, state});
    out.timestamp = timestamp;
    out.generated = flags & kFlagGenerated;
    out.light_computed = flags & kFlagLight;
    out.clear_modified();
    return true;
  }
  if (form != kFormFull) return false;
  if (!zstd_.decompress(data.substr(2), payload_, kMaxPayload)) return false;
  // The names and planes read from here are views into payload_, which must stay unchanged until
  // decoding ends.
  Reader r(payload_);
  uint8_t flags = r.u8();
  if (flags & ~known_flags) return false;
  double timestamp = read_timestamp(r, flags);
  uint16_t kinds = r.u16();
  // Zero kinds would leave the nodes without an id, and a block cannot use more kinds than it has
  // nodes.
  if (!r.ok || kinds == 0 || kinds > BLOCK_VOLUME) return false;
  ids_.resize(kinds);
  for (uint16_t k = 0; k < kinds; ++k) {
    std::string_view name = r.bytes(r.u16());
    if (!r.ok || name.empty()) return false;
    ids_[k] = id_of(name);
  }
  std::string_view planes = r.bytes(BLOCK_VOLUME * 4);
  if (!r.ok) return false;
  // from_planes() only adds to the counts, so those of the previous block must be zeroed.
  counts_.assign(kinds, 0);
  if (!from_planes(reinterpret_cast<const unsigned char*>(planes.data()), ids_.data(), kinds,
                   out.nodes_mut(), counts_.data()))
    return false;
  tally_.resize(kinds);
  // A listed name that no node uses stays in the tally with a count of 0.
  for (uint16_t k = 0; k < kinds; ++k) tally_[k] = {ids_[k], counts_[k]};
  out.set_content_counts(tally_);
  uint16_t nmeta = r.u16();
  for (uint16_t k = 0; r.ok && k < nmeta; ++k) {
    uint16_t i = r.u16();
    std::string_view text = r.bytes(r.u32());
    if (!r.ok || i >= BLOCK_VOLUME) return false;
    NodeMeta m(&reg_);
    if (!NodeMeta::parse(text, m)) return false;
    // emplace reports a node index that is already present, so a row naming one node twice is
    // refused.
    if (!out.meta_mut().emplace(i, std::move(m)).second) return false;
  }
  uint16_t ntimers = r.u16();
  for (uint16_t k = 0; r.ok && k < ntimers; ++k) {
    uint16_t i = r.u16();
    // Declarators are evaluated left to right, which keeps timeout before elapsed as encode()
    // wrote them.
    double timeout = r.f64(), elapsed = r.f64();
    if (!r.ok || i >= BLOCK_VOLUME || !finite(timeout) || !finite(elapsed) || timeout < 0)
      return false;
    if (!out.timers_mut().emplace(i, NodeTimer{timeout, elapsed}).second) return false;
  }
  // The minimum for an object is 2 bytes of name length, 24 of position and 4 of data length. With
  // 90 bytes left, a count of 4 is refused before any memory is reserved for it.
  uint32_t nobj = r.u32();
  // Every object takes at least 30 bytes, which bounds the count before reserving.
  if (!r.ok || nobj > (r.n - r.at) / 30) return false;
  if (nobj) out.objects_mut().reserve(nobj);
  for (uint32_t k = 0; k < nobj; ++k) {
    StaticObject o;
    o.name = std::string(r.bytes(r.u16()));
    o.pos.x = r.f64();
    o.pos.y = r.f64();
    o.pos.z = r.f64();
    o.data = std::string(r.bytes(r.u32()));
    if (!r.ok || !finite(o.pos.x) || !finite(o.pos.y) || !finite(o.pos.z)) return false;
    out.objects_mut().push_back(std::move(o));
  }
  if (!r.done()) return false;
  // Set only once the whole payload has been read and checked.
  out.timestamp = timestamp;
  out.generated = flags & kFlagGenerated;
  out.light_computed = flags & kFlagLight;
  out.clear_modified();  // as saved (filling it in marked it)
  return true;
}

}  // namespace engine
