#pragma once
// Rows of 16 nodes to and from the separate content / light / state arrays of a buffer, and
// row tests, in SSE2 where the target has it (every x86-64) with a plain fallback. Bulk
// buffers and block recounts spend their time here.
#include <cstdint>
#include <cstring>

#include "engine/content/node.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace engine::rows {

static_assert(sizeof(Node) == 4, "a node is content (2 bytes), light, state");

// Node bytes as one little-endian 32-bit word: content | light << 16 | state << 24.
inline uint32_t pack_node(content_t c, uint8_t l, uint8_t s) {
  return uint32_t(c) | (uint32_t(l) << 16) | (uint32_t(s) << 24);
}

inline void split(const Node* __restrict row, content_t* __restrict c, uint8_t* __restrict l,
                  uint8_t* __restrict s) {
#if defined(__SSE2__)
  // Written out by hand: arrays of vectors end up on the stack at -O2.
  const auto* in = reinterpret_cast<const __m128i*>(row);
  const __m128i v0 = _mm_loadu_si128(in), v1 = _mm_loadu_si128(in + 1);
  const __m128i v2 = _mm_loadu_si128(in + 2), v3 = _mm_loadu_si128(in + 3);
  const __m128i byte = _mm_set1_epi32(0xff);
  // Contents sign-extended from 16 bits, so that the saturating pack keeps their bits.
  auto content = [](__m128i v) { return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16); };
  auto light = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi32(v, 16), byte); };
  auto state = [](__m128i v) { return _mm_srli_epi32(v, 24); };
  auto* co = reinterpret_cast<__m128i*>(c);
  _mm_storeu_si128(co, _mm_packs_epi32(content(v0), content(v1)));
  _mm_storeu_si128(co + 1, _mm_packs_epi32(content(v2), content(v3)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(l),
                   _mm_packus_epi16(_mm_packs_epi32(light(v0), light(v1)),
                                    _mm_packs_epi32(light(v2), light(v3))));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(s),
                   _mm_packus_epi16(_mm_packs_epi32(state(v0), state(v1)),
                                    _mm_packs_epi32(state(v2), state(v3))));
#else
  for (int x = 0; x < 16; ++x) {
    c[x] = row[x].content;
    l[x] = row[x].light;
    s[x] = row[x].state;
  }
#endif
}

// Sixteen nodes as raw bytes (no constructor runs: the row is overwritten whole).
struct RowBuf {
  alignas(16) unsigned char bytes[64];
  Node get(int x) const {
    Node n;
    std::memcpy(&n, bytes + 4 * x, 4);
    return n;
  }
};

// Writes the 16 nodes made from the arrays.
inline void merge(const content_t* __restrict c, const uint8_t* __restrict l,
                  const uint8_t* __restrict s, Node* __restrict out) {
#if defined(__SSE2__)
  __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c) + 1);
  __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
  __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i ls0 = _mm_unpacklo_epi8(lv, sv), ls1 = _mm_unpackhi_epi8(lv, sv);
  auto* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(c0, ls0));
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(c0, ls0));
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(c1, ls1));
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(c1, ls1));
#else
  for (int x = 0; x < 16; ++x) out[x] = Node{c[x], l[x], s[x]};
#endif
}

// What a row store changed: bit x for node x.
struct RowChange {
  bool ignore = false;   // the row holds "ignore": nothing was stored
  uint32_t any = 0;      // any byte
  uint32_t content = 0;  // the content
  uint32_t cs = 0;       // content or state
};

inline int popcount16(uint32_t v) {
  v = v - ((v >> 1) & 0x5555);
  v = (v & 0x3333) + ((v >> 2) & 0x3333);
  v = (v + (v >> 4)) & 0x0f0f;
  return int((v + (v >> 8)) & 0x1f);
}

// Writes the 16 nodes made from the arrays over `cur` (keeping cur's light bytes when
// keep_light) and tells what changed; when anything did, the nodes that were there go to
// old_out (64 bytes). A row whose contents hold "ignore" is left alone.
inline RowChange store_row(const content_t* c, const uint8_t* l, const uint8_t* s, Node* cur,
                           bool keep_light, unsigned char* old_out) {
  RowChange out;
#if defined(__SSE2__)
  __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c) + 1);
  const __m128i ignore = _mm_set1_epi16(int16_t(CONTENT_IGNORE));
  if (_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi16(c0, ignore), _mm_cmpeq_epi16(c1, ignore)))) {
    out.ignore = true;
    return out;
  }
  __m128i lv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l));
  __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  __m128i ls0 = _mm_unpacklo_epi8(lv, sv), ls1 = _mm_unpackhi_epi8(lv, sv);
  __m128i m[4] = {_mm_unpacklo_epi16(c0, ls0), _mm_unpackhi_epi16(c0, ls0),
                  _mm_unpacklo_epi16(c1, ls1), _mm_unpackhi_epi16(c1, ls1)};
  const __m128i no_light = _mm_set1_epi32(int32_t(0xff00ffff)), content = _mm_set1_epi32(0xffff),
                zero = _mm_setzero_si128();
  // The bytes that are stored: all of them, or all but the light.
  const __m128i stored = keep_light ? no_light : _mm_set1_epi32(-1);
  auto* p = reinterpret_cast<__m128i*>(cur);
  __m128i old[4], d[4];
  for (int k = 0; k < 4; ++k) {
    old[k] = _mm_loadu_si128(p + k);
    d[k] = _mm_and_si128(_mm_xor_si128(m[k], old[k]), stored);
  }
  // Most rows of a write-back are unchanged: one test settles them, and they are not stored,
  // so that their cache lines stay clean.
  const __m128i any = _mm_or_si128(_mm_or_si128(d[0], d[1]), _mm_or_si128(d[2], d[3]));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, zero)) == 0xffff) return out;
  // Bit x set where lane x of the four vectors is not zero: the lanes' equality masks packed
  // down to bytes, one movemask for all sixteen.
  auto bits = [&](__m128i mask) {
    auto eq = [&](int k) { return _mm_cmpeq_epi32(_mm_and_si128(d[k], mask), zero); };
    const __m128i b = _mm_packs_epi16(_mm_packs_epi32(eq(0), eq(1)), _mm_packs_epi32(eq(2), eq(3)));
    return uint32_t(~_mm_movemask_epi8(b) & 0xffff);
  };
  out.any = bits(_mm_set1_epi32(-1));
  out.cs = bits(no_light);
  out.content = bits(content);
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(old_out) + k, old[k]);
    // The new node is the old one with the stored bytes changed.
    _mm_storeu_si128(p + k, _mm_xor_si128(old[k], d[k]));
  }
#else
  for (int x = 0; x < 16; ++x)
    if (c[x] == CONTENT_IGNORE) {
      out.ignore = true;
      return out;
    }
  std::memcpy(old_out, static_cast<const void*>(cur), 64);
  for (int x = 0; x < 16; ++x) {
    Node n{c[x], keep_light ? cur[x].light : l[x], s[x]};
    if (!(n == cur[x])) out.any |= 1u << x;
    if (n.content != cur[x].content) out.content |= 1u << x;
    if (n.content != cur[x].content || n.state != cur[x].state) out.cs |= 1u << x;
    cur[x] = n;
  }
#endif
  return out;
}

// True when any of the 16 contents equals c.
inline bool any_content(const content_t* row, content_t c) {
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi16(int16_t(c));
  __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row)), v);
  __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row) + 1), v);
  return _mm_movemask_epi8(_mm_or_si128(a, b)) != 0;
#else
  for (int x = 0; x < 16; ++x)
    if (row[x] == c) return true;
  return false;
#endif
}

// Bit x set when node x of the 16 at `row` (Node bytes, possibly a RowBuf) holds content c.
inline uint32_t content_bits(const void* row, content_t c) {
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(0xffff), v = _mm_set1_epi32(int32_t(c));
  uint32_t out = 0;
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_and_si128(_mm_loadu_si128(static_cast<const __m128i*>(row) + k), m);
    out |= uint32_t(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, v)))) << (4 * k);
  }
  return out;
#else
  uint32_t out = 0;
  for (int x = 0; x < 16; ++x) {
    Node n;
    std::memcpy(&n, static_cast<const unsigned char*>(row) + 4 * x, 4);
    if (n.content == c) out |= 1u << x;
  }
  return out;
#endif
}

// True when the 16 bytes are all equal.
inline bool bytes_uniform(const unsigned char* p) {
#if defined(__SSE2__)
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(char(p[0])))) == 0xffff;
#else
  for (int x = 1; x < 16; ++x)
    if (p[x] != p[0]) return false;
  return true;
#endif
}

// True when all 16 nodes hold content c.
inline bool all_nodes_content(const Node* row, content_t c) {
#if defined(__SSE2__)
  const __m128i m = _mm_set1_epi32(0xffff), v = _mm_set1_epi32(int32_t(c));
  __m128i eq = _mm_set1_epi32(-1);
  for (int k = 0; k < 4; ++k) {
    __m128i x = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row) + k), m);
    eq = _mm_and_si128(eq, _mm_cmpeq_epi32(x, v));
  }
  return _mm_movemask_epi8(eq) == 0xffff;
#else
  for (int x = 0; x < 16; ++x)
    if (row[x].content != c) return false;
  return true;
#endif
}

}  // namespace engine::rows
