#pragma once
// What a real server would send to its clients, kept as a bounded record (the oldest entries
// go first) for tests and the console, with a listener that sees every entry as it happens.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/content/defs.h"
#include "engine/core/vec.h"
#include "engine/objects/object_handle.h"

namespace engine {

struct OutboxEntry {
  enum class Kind : uint8_t {
    chat,                  // a: text
    window_show,           // a: formname, b: form
    window_close,          // a: formname
    inventory_window,      // b: form
    hud_add,               // id; a: element type, b: text; details: the other fields
    hud_change,            // id; details: the changed fields
    hud_remove,            // id
    sound_play,            // id: handle; a: sound name; pos / object; gain, pitch, distance, loop
    sound_stop,            // id: handle
    particle,              // a: texture; pos; details
    particle_spawner_add,  // id; a: texture; details
    particle_spawner_delete,  // id
    object_animation,         // object; details: frames, speed, blend, loop
    object_properties,        // object; details: the changed properties
    player_state,  // a: what (hp, breath, hotbar_size, physics_override, ...); details
  };
  Kind kind = Kind::chat;
  uint64_t seq = 0;      // running number given by the outbox, never reused
  std::string player{};  // the receiving player; "" for everyone
  std::string a{}, b{};
  int64_t id = 0;
  ObjectId object = 0;
  std::optional<Vec3> pos{};
  double gain = 1.0, pitch = 1.0, max_hear_distance = 32.0;
  bool loop = false;
  Fields details{};  // further named values, in the order they were set

  // The named detail, nullptr when absent.
  const std::string* detail(std::string_view key) const { return field(details, key); }
};

std::string_view outbox_kind_name(OutboxEntry::Kind k);

class Outbox {
 public:
  explicit Outbox(size_t capacity = 10000);

  // Records an entry (its seq is set here) and tells the listener.
  void push(OutboxEntry e);
  void chat(std::string_view to, std::string_view text);
  void show_window(std::string_view player, std::string_view formname, std::string_view form);
  void close_window(std::string_view player, std::string_view formname);
  void set_inventory_window(std::string_view player, std::string_view form);

  const std::deque<OutboxEntry>& entries() const { return entries_; }
  size_t capacity() const { return capacity_; }
  // Entries pushed out by the bound since the last clear().
  uint64_t dropped() const { return dropped_; }
  void clear();

  // The seq the next entry will get: entries_since(mark()) after an action shows what it sent.
  uint64_t mark() const { return next_seq_; }
  std::vector<const OutboxEntry*> entries_since(uint64_t mark) const;
  std::vector<const OutboxEntry*> of_kind(OutboxEntry::Kind k) const;

  // Chat lines a player received, oldest first (lines sent to everyone included).
  std::vector<std::string> chats_to(std::string_view player) const;
  std::optional<std::string> last_chat_to(std::string_view player) const;
  // The last window shown to a player, nullptr when none.
  const OutboxEntry* last_window(std::string_view player) const;

  // Called with every entry as it is recorded (the console prints chat and windows).
  using Listener = std::function<void(const OutboxEntry&)>;
  void set_listener(Listener l) { listener_ = std::move(l); }

 private:
  size_t capacity_;
  std::deque<OutboxEntry> entries_;
  uint64_t dropped_ = 0;
  uint64_t next_seq_ = 1;
  Listener listener_;
};

}  // namespace engine
