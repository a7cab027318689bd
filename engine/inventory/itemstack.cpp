/*
 * Implements item stacks, their metadata and the text form of both. Text goes through two layers:
 * ItemMeta writes its fields as one escaped string, and ItemStack quotes and escapes that again
 * inside the item string; parsing undoes them in reverse order and gives up on the first malformed
 * part. The stack methods keep one rule: a stack that runs out of items or loses its name is
 * cleared completely, so that empty stacks compare equal. Limits and descriptions are looked up by
 * name in the registry passed in.
 */
#include "engine/inventory/itemstack.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "engine/content/registry.h"

namespace engine {

namespace {

constexpr int kMaxCount = 65535;

// Takes a long long so that a large parsed number is clamped before it is narrowed to int.
int clamp_u16(long long v) {
  return int(std::clamp<long long>(v, 0, kMaxCount));
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == ':' || c == '.' || c == '-';
}

bool is_space(char c) {
  return c == ' ' || c == '\t';
}

// A decimal whole number with an optional sign; saturates instead of overflowing.
bool parse_number(std::string_view s, long long& out) {
  if (s.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (s[0] == '-' || s[0] == '+') {
    neg = s[0] == '-';
    i = 1;
  }
  // A sign alone is not a number.
  if (i == s.size()) return false;
  long long v = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    // From 1000000000 on, further digits are still checked but no longer added, so v stays below
    // 10000000000 and cannot overflow. That is far above what clamp_u16 lets through, so the exact
    // value does not matter.
    if (v < 1'000'000'000) v = v * 10 + (s[i] - '0');
  }
  out = neg ? -v : v;
  return true;
}

// Meta text: fields "key=value" separated by ';'; '\' escapes '\', ';', '=' and newline ('n').
void escape_meta(std::string& out, std::string_view s) {
  for (char c : s) {
    switch (c) {
      case '\\':
      case ';':
      case '=':
        out += '\\';
        out += c;
        break;
      case '\n':
        out += "\\n";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace

// ---- ItemMeta ----

std::string ItemMeta::get_string(std::string_view key) const {
  // The map compares with std::less<>, so a string_view is looked up without building a string.
  auto it = fields_.find(key);
  return it == fields_.end() ? std::string() : it->second;
}

void ItemMeta::set_string(const std::string& key, const std::string& value) {
  if (value.empty())
    fields_.erase(key);
  else
    fields_[key] = value;
}

long long ItemMeta::get_int(std::string_view key) const {
  auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  long long v = 0;
  const std::string& s = it->second;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole text has to be the number: "12x" gives 0 and not 12.
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

void ItemMeta::set_int(const std::string& key, long long v) {
  // A 0 is stored as "0", so the key remains, unlike with an empty string in set_string.
  fields_[key] = std::to_string(v);
}

double ItemMeta::get_float(std::string_view key) const {
  auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  double v = 0;
  const std::string& s = it->second;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v) ? v : 0;
}

void ItemMeta::set_float(const std::string& key, double v) {
  // Infinity and NaN become 0, as get_float would not accept them back.
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  // Writes the shortest text that reads back as the same double.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  fields_[key] = ec == std::errc() ? std::string(buf, p) : std::string("0");
}

bool ItemMeta::contains(std::string_view key) const {
  return fields_.find(key) != fields_.end();
}

std::string ItemMeta::serialize() const {
  std::string out;
  bool first = true;
  // The map is sorted by key, so equal metadata gives equal text. Fields a = "1" and b = "x;y"
  // give a=1;b=x\;y.
  for (const auto& [k, v] : fields_) {
    if (!first) out += ';';
    first = false;
    escape_meta(out, k);
    out += '=';
    escape_meta(out, v);
  }
  return out;
}

// Reads character by character into `cur`, which points to the key until an unescaped '=' and to
// the value after it. `out` is written only at the end, so a failed parse leaves it as it was.
bool ItemMeta::parse(std::string_view text, ItemMeta& out) {
  ItemMeta result;
  std::string key, value;
  std::string* cur = &key;
  bool have_eq = false;
  // Closes one field and resets the state for the next. A field without '=' or with an empty key
  // is an error; one with an empty value is accepted but not stored. Of two fields with the same
  // key, the later non-empty value wins.
  auto finish = [&]() {
    if (!have_eq || key.empty()) return false;
    if (!value.empty()) result.fields_[key] = value;
    key.clear();
    value.clear();
    cur = &key;
    have_eq = false;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i == text.size()) return false;
      char e = text[i];
      if (e == 'n')
        *cur += '\n';
      else if (e == '\\' || e == ';' || e == '=')
        *cur += e;
      else
        return false;
    } else if (c == '=') {
      // A second '=' in one field must be escaped.
      if (have_eq) return false;
      have_eq = true;
      cur = &value;
    } else if (c == ';') {
      if (!finish()) return false;
    } else {
      *cur += c;
    }
  }
  // The last field has no ';' after it and is closed here. A trailing ';' therefore fails, as an
  // empty field follows it, while empty text is valid and gives no fields.
  if (!text.empty() && !finish()) return false;
  out = std::move(result);
  return true;
}

// ---- ItemStack ----

ItemStack::ItemStack(std::string name, int count, int wear)
    : name_(std::move(name)), count_(clamp_u16(count)), wear_(clamp_u16(wear)) {
  // Drops what is left, such as the wear of a stack with count 0, so that it equals a default
  // stack.
  if (empty()) clear();
}

// The parts are known by position: metadata can only follow a count and a wear, since a quote in
// their place fails as a number.
ItemStack ItemStack::parse(std::string_view s) {
  size_t i = 0;
  auto skip_space = [&] {
    while (i < s.size() && is_space(s[i])) ++i;
  };
  auto token = [&]() -> std::string_view {
    size_t b = i;
    while (i < s.size() && !is_space(s[i])) ++i;
    return s.substr(b, i - b);
  };
  skip_space();
  std::string_view name = token();
  if (name.empty() || !std::all_of(name.begin(), name.end(), name_char)) return {};
  long long count = 1, wear = 0;
  ItemMeta meta;
  skip_space();
  if (i < s.size()) {
    if (!parse_number(token(), count)) return {};
    skip_space();
  }
  if (i < s.size()) {
    if (!parse_number(token(), wear)) return {};
    skip_space();
  }
  if (i < s.size()) {
    if (s[i] != '"') return {};
    std::string text;
    bool closed = false;
    for (++i; i < s.size(); ++i) {
      char c = s[i];
      if (c == '"') {
        closed = true;
        ++i;
        break;
      }
      if (c == '\\') {
        if (++i == s.size()) return {};
        // This layer knows only \" and \\. Other escapes belong to the metadata text, so its \;
        // arrives here as \\; and leaves as \;.
        if (s[i] != '"' && s[i] != '\\') return {};
        c = s[i];
      }
      text += c;
    }
    if (!closed || !ItemMeta::parse(text, meta)) return {};
    skip_space();
    if (i < s.size()) return {};
  }
  ItemStack r(std::string(name), clamp_u16(count), clamp_u16(wear));
  // A count of 0 or less gives the empty stack, which must not carry metadata.
  if (!r.empty()) r.meta_ = std::move(meta);
  return r;
}

std::string ItemStack::to_string() const {
  if (empty()) return "";
  std::string out = name_;
  const bool has_meta = !meta_.empty();
  // Since parts are read by position, a later one forces the earlier ones out: wear 7 on a single
  // brick gives "pkg:brick 1 7", a fresh one just "pkg:brick".
  if (count_ != 1 || wear_ != 0 || has_meta) out += ' ' + std::to_string(count_);
  if (wear_ != 0 || has_meta) out += ' ' + std::to_string(wear_);
  if (has_meta) {
    out += " \"";
    for (char c : meta_.serialize()) {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out;
}

void ItemStack::clear() {
  name_.clear();
  count_ = 0;
  wear_ = 0;
  meta_ = ItemMeta();
}

void ItemStack::set_name(std::string name) {
  if (empty()) return;
  if (name.empty()) {
    clear();
    return;
  }
  name_ = std::move(name);
}

void ItemStack::set_count(int count) {
  if (empty()) return;
  count_ = clamp_u16(count);
  if (count_ == 0) clear();
}

void ItemStack::set_wear(int wear) {
  if (empty()) return;
  wear_ = clamp_u16(wear);
}

int ItemStack::stack_max(const Registry& reg) const {
  const ItemDef* def = reg.item(name_);
  if (!def) return 99;
  // A definition with a maximum below 1 still allows one item per stack.
  return std::clamp(def->stack_max, 1, kMaxCount);
}

bool ItemStack::is_known(const Registry& reg) const {
  return reg.item(name_) != nullptr;
}

std::string ItemStack::description(const Registry& reg) const {
  const ItemDef* def = reg.item(name_);
  return def && !def->description.empty() ? def->description : name_;
}

const ToolCapabilities& ItemStack::tool_capabilities(const Registry& reg) const {
  const ItemDef* def = reg.item(name_);
  if (def && def->tool_capabilities) return *def->tool_capabilities;
  return reg.hand_capabilities();
}

ItemStack ItemStack::take(int n) {
  ItemStack r = peek(n);
  // `r` is a copy made before this line, so it keeps name and metadata even when taking everything
  // clears this stack.
  if (!r.empty()) set_count(count_ - r.count_);
  return r;
}

ItemStack ItemStack::peek(int n) const {
  if (empty() || n <= 0) return {};
  ItemStack r = *this;
  r.count_ = std::min(clamp_u16(n), count_);
  return r;
}

namespace {
bool same_item(const ItemStack& a, const ItemStack& b) {
  return a.name() == b.name() && a.wear() == b.wear() && a.meta() == b.meta();
}
}  // namespace

// Three cases: an empty stack takes over name, wear and metadata of `other`, a different item is
// answered back untouched, and an equal one is topped up. With a maximum of 10, adding 25 to an
// empty stack keeps 10 and answers 15.
ItemStack ItemStack::add(const ItemStack& other, const Registry& reg) {
  if (other.empty()) return {};
  if (empty()) {
    *this = other;
    const int max = stack_max(reg);
    if (count_ <= max) return {};
    ItemStack left = other;
    left.count_ = count_ - max;
    count_ = max;
    return left;
  }
  if (!same_item(*this, other)) return other;
  // A stack already above its maximum has room 0. For 8 items plus 4 with a maximum of 10, room is
  // 2 and 2 are left over.
  const int room = std::max(0, stack_max(reg) - count_);
  const int moved = std::min(room, other.count_);
  count_ += moved;
  ItemStack left = other;
  left.set_count(other.count_ - moved);
  return left;
}

bool ItemStack::fits(const ItemStack& other, const Registry& reg) const {
  // Tries the real add on a copy, so both follow the same rules.
  ItemStack copy = *this;
  return copy.add(other, reg).empty();
}

bool ItemStack::add_wear(int amount) {
  if (empty()) return false;
  // The sum is made in long long so that a large amount cannot overflow. A negative amount
  // repairs, but not below 0.
  const long long w = std::max<long long>(0, (long long)wear_ + amount);
  // Wear of exactly 65535 still holds; 65536 breaks the whole stack, whatever its count.
  if (w > kMaxCount) {
    clear();
    return false;
  }
  wear_ = int(w);
  return true;
}

bool ItemStack::add_wear_by_uses(int uses) {
  if (uses <= 0) return !empty();
  // With 4 uses each adds 16384, and the fourth reaches 65536 and breaks the stack. With 1 use the
  // first one does.
  return add_wear(int(65536 / uses));
}

}  // namespace engine
