/*
 * Stores a node's texts and inventory, reports changes to the owner, and converts both to and from
 * the saved form. Fields change through set_string, which notes the change mark when something
 * really differs; the number setters format their value and go through it too. serialize() writes
 * lengths ahead of raw bytes, and parse() walks that data with a Reader into a separate result,
 * which replaces the target after the end mark has been seen.
 */
#include "engine/inventory/metadata.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace engine {

// Saved form, length-prefixed so that keys and values may hold any byte:
//   nodemeta 1\n
//   F <key length> <value length>\n<key><value>\n      one per field
//   L <name length> <width> <size>\n<name>\n           one per list, then <size> lines:
//   <item string>\n                                   ("" for an empty slot)
//   E\n
namespace {

constexpr std::string_view kHeader = "nodemeta 1\n";
// Checked before parse() reserves slots, so a size taken from the data cannot ask for a huge
// allocation; it also keeps size and width well inside int.
constexpr size_t kMaxListSize = 1 << 16;

// A cursor over borrowed data. A call that fails leaves pos_ where it was, and pos_ stays at or
// below the data's size, which the subtraction in bytes() and the substr calls rely on. Views
// handed out point into the source, so they are good as long as it is.
class Reader {
 public:
  explicit Reader(std::string_view d) : d_(d) {}
  bool at_end() const { return pos_ >= d_.size(); }
  bool literal(std::string_view s) {
    if (d_.substr(pos_, s.size()) != s) return false;
    pos_ += s.size();
    return true;
  }
  bool number(size_t& out) {
    // For an unsigned target from_chars takes no sign and no leading space, and a value too large
    // for size_t is an error.
    auto [p, ec] = std::from_chars(d_.data() + pos_, d_.data() + d_.size(), out);
    if (ec != std::errc() || p == d_.data() + pos_) return false;
    pos_ = size_t(p - d_.data());
    return true;
  }
  bool bytes(size_t n, std::string_view& out) {
    // Compared with what is left, because pos_ + n could wrap around for a huge n.
    if (n > d_.size() - pos_) return false;
    out = d_.substr(pos_, n);
    pos_ += n;
    return true;
  }
  bool line(std::string_view& out) {
    size_t e = d_.find('\n', pos_);
    // A last line without its line break counts as cut off.
    if (e == std::string_view::npos) return false;
    out = d_.substr(pos_, e - pos_);
    pos_ = e + 1;
    return true;
  }

 private:
  std::string_view d_;
  size_t pos_ = 0;
};

}  // namespace

// The mark itself is not copied: the target still belongs to its own block and tells that one.
NodeMeta& NodeMeta::operator=(const NodeMeta& o) {
  if (this != &o) {
    fields_ = o.fields_;
    inv_ = o.inv_;  // tells the owner
    mark_.note();
  }
  return *this;
}

NodeMeta& NodeMeta::operator=(NodeMeta&& o) noexcept {
  if (this != &o) {
    fields_ = std::move(o.fields_);
    inv_ = std::move(o.inv_);
    mark_.note();
  }
  return *this;
}

std::string NodeMeta::get_string(std::string_view key) const {
  auto it = fields_.find(key);
  return it == fields_.end() ? std::string() : it->second;
}

// Notes a change when the stored state differs afterwards; writing the same value again or
// removing a missing key is silent, so the block is not saved for nothing.
void NodeMeta::set_string(const std::string& key, const std::string& value) {
  if (value.empty()) {
    if (fields_.erase(key)) mark_.note();
    return;
  }
  auto [it, added] = fields_.try_emplace(key, value);
  if (!added) {
    if (it->second == value) return;
    it->second = value;
  }
  mark_.note();
}

long long NodeMeta::get_int(std::string_view key) const {
  auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  const std::string& s = it->second;
  long long v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Text with anything after the digits, or a number past the range of long long, reads as 0.
  return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

void NodeMeta::set_int(const std::string& key, long long v) {
  set_string(key, std::to_string(v));
}

double NodeMeta::get_float(std::string_view key) const {
  auto it = fields_.find(key);
  if (it == fields_.end()) return 0;
  const std::string& s = it->second;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // from_chars also accepts "inf" and "nan", so finiteness is checked separately.
  return ec == std::errc() && p == s.data() + s.size() && std::isfinite(v) ? v : 0;
}

void NodeMeta::set_float(const std::string& key, double v) {
  if (!std::isfinite(v)) v = 0;
  char buf[64];
  // Without a precision to_chars writes the shortest text that reads back as the same double. Zero
  // becomes "0", which is not empty, so the key stays.
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  set_string(key, ec == std::errc() ? std::string(buf, p) : std::string("0"));
}

bool NodeMeta::contains(std::string_view key) const {
  return fields_.find(key) != fields_.end();
}

bool NodeMeta::empty() const {
  if (!fields_.empty()) return false;
  for (const auto& l : inv_.lists())
    if (!inv_.is_empty(l.name)) return false;
  return true;
}

void NodeMeta::clear() {
  if (!fields_.empty()) mark_.note();
  fields_.clear();
  inv_ = Inventory(inv_.registry());  // tells the owner
}

std::string NodeMeta::serialize() const {
  std::string out(kHeader);
  for (const auto& [k, v] : fields_) {
    // A count of -42 is saved as "F 5 3", a line break, then "count-42"; the lengths tell where
    // key and value part.
    out += "F " + std::to_string(k.size()) + ' ' + std::to_string(v.size()) + '\n';
    out += k;
    out += v;
    out += '\n';
  }
  for (const auto& l : inv_.lists()) {
    out += "L " + std::to_string(l.name.size()) + ' ' + std::to_string(l.width) + ' ' +
           std::to_string(l.stacks.size()) + '\n';
    out += l.name;
    out += '\n';
    for (const auto& s : l.stacks) {
      out += s.to_string();
      out += '\n';
    }
  }
  out += "E\n";
  return out;
}

// Fills a separate result, so a failure at any point leaves out untouched. Success moves the
// result in, which keeps out's change mark and notes it.
bool NodeMeta::parse(std::string_view data, NodeMeta& out) {
  Reader r(data);
  if (!r.literal(kHeader)) return false;
  NodeMeta result(out.inv_.registry());
  for (;;) {
    if (r.literal("E\n")) break;
    if (r.literal("F ")) {
      size_t klen = 0, vlen = 0;
      std::string_view k, v;
      if (!r.number(klen) || !r.literal(" ") || !r.number(vlen) || !r.literal("\n") ||
          !r.bytes(klen, k) || !r.bytes(vlen, v) || !r.literal("\n") || k.empty())
        return false;
      // An empty value is well-formed but is not stored, in keeping with set_string. A repeated
      // key takes the later non-empty value, whereas a repeated list is refused below.
      if (!v.empty()) result.fields_[std::string(k)] = std::string(v);
    } else if (r.literal("L ")) {
      size_t nlen = 0, width = 0, size = 0;
      std::string_view name;
      if (!r.number(nlen) || !r.literal(" ") || !r.number(width) || !r.literal(" ") ||
          !r.number(size) || !r.literal("\n") || !r.bytes(nlen, name) || !r.literal("\n") ||
          name.empty() || size == 0 || size > kMaxListSize || width > kMaxListSize ||
          result.inv_.has_list(name))
        return false;
      std::vector<ItemStack> stacks;
      stacks.reserve(size);
      for (size_t i = 0; i < size; ++i) {
        std::string_view line;
        if (!r.line(line)) return false;
        ItemStack s = ItemStack::parse(line);
        // A slot that does not read as an item string is bad data, not an empty slot.
        if (s.empty() && !line.empty()) return false;
        stacks.push_back(std::move(s));
      }
      result.inv_.set_size(name, int(size));
      result.inv_.set_width(name, int(width));
      result.inv_.set_list(name, stacks);
    } else {
      return false;
    }
  }
  // Bytes after the end mark mean the data is not what serialize() wrote.
  if (!r.at_end()) return false;
  out = std::move(result);
  return true;
}

}  // namespace engine
