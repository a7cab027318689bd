/*
 * Keeps a bounded record of what is sent to players and answers queries about it. The senders
 * build an entry and hand it to push, which numbers it, drops the oldest one when the record is
 * full, stores it and then calls the listener. Queries scan the record, forwards for lists and
 * backwards for the latest match. Entry pointers they return point into the record and last only
 * until that entry is dropped or cleared, while chat text is returned as copies.
 */
#include "engine/server/outbox.h"

namespace engine {

std::string_view outbox_kind_name(OutboxEntry::Kind k) {
  using K = OutboxEntry::Kind;
  switch (k) {
    case K::chat:
      return "chat";
    case K::window_show:
      return "window_show";
    case K::window_close:
      return "window_close";
    case K::inventory_window:
      return "inventory_window";
    case K::hud_add:
      return "hud_add";
    case K::hud_change:
      return "hud_change";
    case K::hud_remove:
      return "hud_remove";
    case K::sound_play:
      return "sound_play";
    case K::sound_stop:
      return "sound_stop";
    case K::particle:
      return "particle";
    case K::particle_spawner_add:
      return "particle_spawner_add";
    case K::particle_spawner_delete:
      return "particle_spawner_delete";
    case K::object_animation:
      return "object_animation";
    case K::object_properties:
      return "object_properties";
    case K::player_state:
      return "player_state";
  }
  // Reached only by a value outside the enum. With no default case, a compiler can warn when a new
  // kind lacks a name.
  return "?";
}

// At least one entry must fit: with 0, the first push would pop from an empty deque.
Outbox::Outbox(size_t capacity) : capacity_(capacity == 0 ? 1 : capacity) {}

void Outbox::push(OutboxEntry e) {
  e.seq = next_seq_++;
  // Room is made before storing, so the size never exceeds the capacity. With capacity 2, a third
  // push drops the first entry and raises the dropped count to 1.
  if (entries_.size() >= capacity_) {
    entries_.pop_front();
    ++dropped_;
  }
  entries_.push_back(std::move(e));
  if (listener_) listener_(entries_.back());
}

namespace {

// The text entries: everything but the kind and the receiver is optional.
OutboxEntry text_entry(OutboxEntry::Kind kind, std::string_view player, std::string_view a,
                       std::string_view b = {}) {
  OutboxEntry e;
  e.kind = kind;
  e.player = player;
  e.a = a;
  e.b = b;
  return e;
}

}  // namespace

void Outbox::chat(std::string_view to, std::string_view text) {
  push(text_entry(OutboxEntry::Kind::chat, to, text));
}

void Outbox::show_window(std::string_view player, std::string_view formname,
                         std::string_view form) {
  push(text_entry(OutboxEntry::Kind::window_show, player, formname, form));
}

void Outbox::close_window(std::string_view player, std::string_view formname) {
  push(text_entry(OutboxEntry::Kind::window_close, player, formname));
}

void Outbox::set_inventory_window(std::string_view player, std::string_view form) {
  // The form goes in b, as for a shown window, and a stays empty because there is no form name.
  push(text_entry(OutboxEntry::Kind::inventory_window, player, {}, form));
}

// The running number is not reset, so a mark taken before clearing still selects only later
// entries.
void Outbox::clear() {
  entries_.clear();
  dropped_ = 0;
}

// Entries already dropped can't be returned, so an old mark may give fewer entries than were sent.
std::vector<const OutboxEntry*> Outbox::entries_since(uint64_t mark) const {
  std::vector<const OutboxEntry*> out;
  for (auto& e : entries_)
    if (e.seq >= mark) out.push_back(&e);
  return out;
}

std::vector<const OutboxEntry*> Outbox::of_kind(OutboxEntry::Kind k) const {
  std::vector<const OutboxEntry*> out;
  for (auto& e : entries_)
    if (e.kind == k) out.push_back(&e);
  return out;
}

std::vector<std::string> Outbox::chats_to(std::string_view player) const {
  std::vector<std::string> out;
  for (auto& e : entries_)
    if (e.kind == OutboxEntry::Kind::chat && (e.player == player || e.player.empty()))
      out.push_back(e.a);
  return out;
}

std::optional<std::string> Outbox::last_chat_to(std::string_view player) const {
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->kind == OutboxEntry::Kind::chat && (it->player == player || it->player.empty()))
      return it->a;
  return std::nullopt;
}

const OutboxEntry* Outbox::last_window(std::string_view player) const {
  // Unlike the chat queries, this needs an exact player match, and a later window_close doesn't
  // hide the window.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it)
    if (it->kind == OutboxEntry::Kind::window_show && it->player == player) return &*it;
  return nullptr;
}

}  // namespace engine
