/*
 * Checks that blocks written to a saved row and read back come out equal, and that unreadable rows
 * are turned down. The fixture's full_block() builds a block with mixed nodes, metadata, timers
 * and objects; the tests send it or a block of one repeated node through encode() and decode(),
 * and expect_same_block() compares the two ends. Rows in the forms of versions 1 and 2 are made by
 * cutting the checksum out of a current row. Damage is tried by truncation, hand-made rows, bit
 * flips and random bytes.
 */
#include "engine/map/block_codec.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>

#include "engine/content/registry.h"
#include "engine/inventory/metadata.h"
#include "engine/map/map_test_util.h"

namespace engine {
namespace {

using maptest::register_test_nodes;

// Position and modified flags are not compared. A failed ASSERT ends only this function, not the
// calling test.
void expect_same_block(const MapBlock& a, const MapBlock& b) {
  for (int i = 0; i < BLOCK_VOLUME; ++i) ASSERT_EQ(a.node(uint16_t(i)), b.node(uint16_t(i))) << i;
  EXPECT_EQ(a.contents(), b.contents());
  EXPECT_EQ(a.generated, b.generated);
  EXPECT_EQ(a.light_computed, b.light_computed);
  EXPECT_EQ(a.timestamp, b.timestamp);
  ASSERT_EQ(a.meta().size(), b.meta().size());
  // With equal sizes, finding each key of a in b proves the key sets equal, so one direction is
  // enough.
  for (auto& [i, m] : a.meta()) {
    ASSERT_TRUE(b.meta().count(i)) << i;
    EXPECT_EQ(m, b.meta().at(i));
  }
  EXPECT_EQ(a.timers(), b.timers());
  EXPECT_EQ(a.objects(), b.objects());
}

// Rows of the current version start with the version byte and the checksum.
constexpr size_t kRowHeader = 5;

// The same row in an older version's form (no checksum).
std::string older_row(const std::string& row, uint8_t version) {
  // Index 0 is the version and 1 to 4 the checksum, so the form byte moves from index 5 to index
  // 1.
  std::string out = row.substr(0, 1) + row.substr(kRowHeader);
  out[0] = char(version);
  return out;
}

struct CodecFixture : ::testing::Test {
  Registry reg;
  maptest::TestNodes n = register_test_nodes(reg);
  BlockCodec codec{reg};

  MapBlock full_block() {
    MapBlock b({3, -2, 7}, Node{CONTENT_AIR, 0x0f, 0});
    // A fixed seed gives the same nodes on each call, so blocks from separate calls are equal.
    std::mt19937 rng(5);
    std::vector<content_t> kinds = {n.stone, n.dirt, n.tree, n.torch, CONTENT_AIR};
    for (int i = 0; i < BLOCK_VOLUME; ++i)
      b.set_node(uint16_t(i), Node{kinds[rng() % kinds.size()], uint8_t(rng()), uint8_t(rng())});
    b.generated = true;
    b.light_computed = false;
    b.timestamp = 1234.5625;
    NodeMeta m(&reg);
    m.set_string("infotext", "Chest\nline two");
    m.set_int("count", -12);
    m.inventory().set_size("main", 4);
    m.inventory().set_stack("main", 2, ItemStack("test:dirt", 7));
    b.meta_mut().emplace(uint16_t(17), m);
    b.meta_mut().emplace(uint16_t(4095), NodeMeta(&reg));  // empty: not kept
    b.timers_mut()[uint16_t(0)] = NodeTimer{2.5, 0.125};
    b.timers_mut()[uint16_t(300)] = NodeTimer{0.0, 0.0};
    // The explicit length 7 keeps the zero byte and the three characters after it; built from the
    // literal alone, the string would end after "bin".
    b.objects_mut().push_back({"test:item", {1.5, -2.25, 1e6}, std::string("bin\0ary", 7)});
    b.objects_mut().push_back({"test:mob", {0, 0, 0}, ""});
    return b;
  }
};

TEST_F(CodecFixture, RoundTripsEveryField) {
  MapBlock b = full_block();
  std::string data = codec.encode(b);
  ASSERT_FALSE(data.empty());
  MapBlock out({3, -2, 7});
  // Marked first, so that the check after decoding shows decode() clearing the flag rather than
  // finding it clear.
  out.mark_modified(MOD_NODE);
  ASSERT_TRUE(codec.decode(data, out));
  EXPECT_FALSE(out.is_modified());
  // encode() leaves out the empty metadata at 4095, so the expected block must lose it too before
  // the maps are compared.
  b.meta_mut().erase(uint16_t(4095));
  expect_same_block(b, out);
  // And again: encoding is stable.
  EXPECT_EQ(codec.encode(out), data);
}

TEST_F(CodecFixture, UniformBlocksAreSmall) {
  struct Case {
    Node fill;
    bool generated;
  };
  std::vector<Case> cases = {{Node{CONTENT_AIR, 0x0f, 0}, true},
                             {Node{n.stone, 0, 0}, true},
                             {Node{CONTENT_IGNORE, 0, 0}, false},
                             {Node{n.leaves, 0x3c, 5}, true}};
  for (auto c : cases) {
    MapBlock b({0, 0, 0}, c.fill);
    b.generated = c.generated;
    std::string data = codec.encode(b);
    EXPECT_LE(data.size(), 32u) << reg.name(c.fill.content);
    auto out = codec.decode(data, {0, 0, 0});
    ASSERT_NE(out, nullptr);
    expect_same_block(b, *out);
  }
  // One different light byte is no longer uniform, and still round-trips.
  MapBlock b({0, 0, 0}, Node{CONTENT_AIR, 0x0f, 0});
  b.set_light(100, 0x0e);
  auto out = codec.decode(codec.encode(b), {0, 0, 0});
  ASSERT_NE(out, nullptr);
  expect_same_block(b, *out);
}

TEST_F(CodecFixture, NamesMapThroughTheRegistryOfTheNextRun) {
  MapBlock b = full_block();
  std::string data = codec.encode(b);

  // The next run registers other nodes first and lacks "test:tree" entirely.
  Registry other;
  NodeDef d;
  // Another order and an extra node can give the names other numeric ids than in the first
  // registry, so a row relying on bare ids would come out wrong.
  other.register_node("other:thing", d);
  other.register_node("test:torch", d);
  other.register_node("test:dirt", d);
  other.register_node("test:stone", d);
  BlockCodec c2(other);
  MapBlock out({3, -2, 7});
  ASSERT_TRUE(c2.decode(data, out));
  for (int i = 0; i < BLOCK_VOLUME; ++i) {
    EXPECT_EQ(other.name(out.node(uint16_t(i)).content), reg.name(b.node(uint16_t(i)).content));
  }
  // The unregistered name gets an id of its own, not CONTENT_UNKNOWN, which is what lets c2 write
  // the name back out.
  content_t tree = other.id("test:tree");
  EXPECT_TRUE(other.is_unknown(tree));
  EXPECT_NE(tree, CONTENT_UNKNOWN);
  // Saved again by that run and read by the first: the tree is back.
  MapBlock back({3, -2, 7});
  ASSERT_TRUE(codec.decode(c2.encode(out), back));
  for (int i = 0; i < BLOCK_VOLUME; ++i) ASSERT_EQ(back.node(uint16_t(i)), b.node(uint16_t(i)));
}

TEST_F(CodecFixture, TruncatedOrDamagedDataIsRefused) {
  std::string data = codec.encode(full_block());
  MapBlock out({0, 0, 0});
  // Tries lengths 0 to 64 one by one, then 161, 258 and so on: the early fields are cut at each
  // byte, the long tail is sampled.
  for (size_t len = 0; len < data.size(); len += (len < 64 ? 1 : 97))
    EXPECT_FALSE(codec.decode(std::string_view(data).substr(0, len), out)) << len;
  std::string uni = codec.encode(MapBlock({0, 0, 0}, Node{n.stone, 0, 0}));
  for (size_t len = 0; len < uni.size(); ++len)
    EXPECT_FALSE(codec.decode(std::string_view(uni).substr(0, len), out)) << len;
  struct Case {
    std::string bytes;
  };
  // The explicit lengths keep the zero bytes, where a plain literal would end. Version 1 rows
  // carry no checksum, so those cases reach the checks on the fields themselves.
  std::vector<Case> bad = {{std::string("\x03\x00", 2)},                   // unknown version
                           {std::string("\x01\x07", 2)},                   // unknown form
                           {std::string("\x01\x00\x00\x00\x00\x00", 6)},   // empty name
                           {std::string("\x01\x00\x80\x01x\x00\x00", 7)},  // unknown flag
                           {uni + "x"}};                                   // trailing byte
  for (auto& c : bad) EXPECT_FALSE(codec.decode(c.bytes, out));
}

TEST_F(CodecFixture, TimestampRoundTripsInBothForms) {
  struct Case {
    const char* what;
    bool uniform;
    double timestamp;
  };
  std::vector<Case> cases = {{"uniform, never active", true, -1},
                             {"uniform, active at the start", true, 0},
                             {"uniform, active later", true, 98765.25},
                             {"full, never active", false, -1},
                             {"full, active later", false, 3.5}};
  for (const Case& c : cases) {
    MapBlock b = c.uniform ? MapBlock({1, 2, 3}, Node{n.stone, 0, 0}) : full_block();
    b.timestamp = c.timestamp;
    std::string data = codec.encode(b);
    // The form byte comes right after the header and is 0 for the uniform form; this makes sure
    // the case tests the form it names.
    EXPECT_EQ(data[kRowHeader] == 0, c.uniform) << c.what;
    MapBlock out({1, 2, 3});
    out.timestamp = 77;  // replaced, also by "never active"
    ASSERT_TRUE(codec.decode(data, out)) << c.what;
    EXPECT_EQ(out.timestamp, c.timestamp) << c.what;
    // Rows saved before the checksum read the same.
    out.timestamp = 77;
    ASSERT_TRUE(codec.decode(older_row(data, 2), out)) << c.what;
    EXPECT_EQ(out.timestamp, c.timestamp) << c.what;
  }
}

TEST_F(CodecFixture, BlocksSavedBeforeTheTimestampStillRead) {
  // The older version had the same layout without the timestamp flag.
  for (MapBlock b : {MapBlock({0, 0, 0}, Node{n.dirt, 0x0f, 2}), full_block()}) {
    // With -1 encode() leaves the timestamp flag clear, so relabelling the row as version 1 gives
    // a valid row of that version.
    b.timestamp = -1;
    std::string data = older_row(codec.encode(b), 1);
    MapBlock out({0, 0, 0});
    out.timestamp = 40;
    ASSERT_TRUE(codec.decode(data, out));
    b.meta_mut().erase(uint16_t(4095));
    expect_same_block(b, out);

    // That version never had the flag: set, it means damage.
    b.timestamp = 12;
    data = older_row(codec.encode(b), 1);
    EXPECT_FALSE(codec.decode(data, out));
  }
}

TEST_F(CodecFixture, NonFiniteTimestampIsRefused) {
  MapBlock b({0, 0, 0}, Node{n.stone, 0, 0});
  b.timestamp = 10;
  // In the form without the checksum, which would refuse any changed byte by itself.
  const std::string data = older_row(codec.encode(b), 2);
  for (double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::string s = data;
    uint64_t v = std::bit_cast<uint64_t>(bad);
    // Index 0 is the version, 1 the form and 2 the flags, so the timestamp fills 3 to 10, lowest
    // byte first.
    for (int k = 0; k < 8; ++k) s[3 + k] = char((v >> (8 * k)) & 0xff);  // after the flags
    MapBlock out({0, 0, 0});
    EXPECT_FALSE(codec.decode(s, out)) << bad;
  }
  // And one not representable in memory is not written.
  b.timestamp = std::nan("");
  MapBlock out({0, 0, 0});
  ASSERT_TRUE(codec.decode(codec.encode(b), out));
  EXPECT_EQ(out.timestamp, -1);
}

TEST_F(CodecFixture, DecodesIntoAnUnfilledBlock) {
  MapBlock b = full_block();
  b.meta_mut().erase(uint16_t(4095));
  auto out = std::make_unique<MapBlock>(Pos{3, -2, 7}, MapBlock::Unfilled{});
  ASSERT_TRUE(codec.decode(codec.encode(b), *out));
  expect_same_block(b, *out);
  // Equal nodes are not enough: the counts per content and the mask are kept beside the nodes, and
  // decode() has to set them up too.
  for (content_t c : b.contents()) EXPECT_EQ(out->count_of(c), b.count_of(c)) << c;
  EXPECT_EQ(out->content_mask(), b.content_mask());
}

TEST_F(CodecFixture, EverySingleBitFlipIsRefused) {
  // Many flips inside a compressed frame still decompress, to other nodes; the checksum
  // refuses them all, in both forms.
  MapBlock uniform({0, 0, 0}, Node{n.stone, 0x0f, 0});
  uniform.timestamp = 12.5;
  MapBlock out({0, 0, 0});
  for (const std::string& row : {codec.encode(full_block()), codec.encode(uniform)}) {
    // The intact row has to decode, or the refusals below would prove nothing.
    ASSERT_TRUE(codec.decode(row, out));
    int accepted = 0;
    for (size_t byte = 0; byte < row.size(); ++byte)
      for (int bit = 0; bit < 8; ++bit) {
        std::string s = row;
        s[byte] = char(s[byte] ^ (1 << bit));
        if (codec.decode(s, out)) {
          ++accepted;
          ADD_FAILURE() << "a flip of bit " << bit << " of byte " << byte << " of "
                        << row.size() << " still decodes";
        }
      }
    EXPECT_EQ(accepted, 0);
  }
}

TEST_F(CodecFixture, RandomBytesNeverCrash) {
  std::mt19937 rng(20240601);
  std::string valid = codec.encode(full_block());
  MapBlock out({0, 0, 0});
  for (int k = 0; k < 3000; ++k) {
    std::string s;
    if (k % 3 == 0) {
      s.resize(rng() % 200);
      for (char& c : s) c = char(rng());
      // Of the 1000 random strings, those with an even k and at least two bytes get the current
      // version byte, so that they are not turned away for their version.
      if (s.size() >= 2 && k % 2 == 0) s[0] = char(BLOCK_FORMAT_VERSION);
    } else {
      s = valid;  // flip a few bytes of a real block
      // The limit is drawn again on each turn but lies from 1 to 4, so one to four flips are made.
      // The XOR value is 1 to 255, never 0, so each flip changes its byte.
      for (int f = 0; f < 1 + int(rng() % 4); ++f) s[rng() % s.size()] ^= char(1 + rng() % 255);
    }
    // Being accepted is allowed here, but the counts of an accepted block must still add up to
    // 4096 nodes.
    if (codec.decode(s, out)) {
      int total = 0;
      for (content_t c : out.contents()) total += out.count_of(c);
      EXPECT_EQ(total, BLOCK_VOLUME);
    }
  }
}

}  // namespace
}  // namespace engine
