/*
 * Turns text lines into calls on a running engine::Server and gives one answer line for each
 * command. A line goes from run_line to execute, which splits it into words and catches failures,
 * then to dispatch, which picks a cmd_ method from a table. Those methods take their words from
 * Args and act on the world directly or through an engine::Client for the player named in
 * current_, which join and as set and leave clears. Beside the answers, callbacks registered in
 * the constructor print chat, window, sound and log events to the same stream as they happen.
 */
#include "app/console.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <numbers>

#include "app/console_args.h"
#include "app/options.h"
#include "engine/content/registry.h"
#include "engine/core/strings.h"
#include "engine/inventory/metadata.h"
#include "engine/objects/entity.h"
#include "engine/server/chat.h"
#include "engine/server/client.h"
#include "engine/server/outbox.h"
#include "engine/server/players.h"
#include "mods/carrowby/carrowby.h"

namespace app {

namespace {

using engine::Pos;
using engine::Vec3;

std::optional<Pos> parse_face(std::string_view text) {
  static constexpr std::pair<std::string_view, Pos> faces[] = {
      {"+x", {1, 0, 0}},  {"-x", {-1, 0, 0}}, {"+y", {0, 1, 0}},
      {"-y", {0, -1, 0}}, {"+z", {0, 0, 1}},  {"-z", {0, 0, -1}},
  };
  // Exact match only: "+X" or "y" gives nullopt, which the callers turn into an error naming the
  // six faces.
  for (const auto& [name, d] : faces)
    if (text == name) return d;
  return std::nullopt;
}

std::string result_text(const engine::ActionResult& r, std::string_view ok_text = "ok") {
  // one_line keeps a message with line breaks from spreading over several lines, since a reader of
  // the output takes one line as one answer.
  if (!r.ok) return "error: " + one_line(r.message);
  return std::string(ok_text);
}

// What a place action did: the nodes placed, changed or removed, the entities added, and
// what came of the item's own placing or the pointed node's right-click.
std::string place_text(engine::World& w, Pos under, const engine::ItemStack& held,
                       const engine::PlaceReport& r) {
  using engine::PlaceOutcome;
  // At most four changes are written out, so that an item that alters many nodes still gives a
  // readable line.
  constexpr size_t kShown = 4;
  auto name = [&](engine::Node n) { return w.node_name(n); };
  std::vector<std::string> did;
  bool placed_seen = false;
  for (const engine::PlaceChange& c : r.changes) {
    if (did.size() == kShown) break;
    const std::string at = engine::pos_to_string(c.pos);
    // Remembers whether the node at r.pos is already told, for the extra entry after the loop.
    if (r.pos && c.pos == *r.pos) placed_seen = true;
    // The order of the cases matters: a node that is now air was removed, whatever stood there
    // before; a new node in air or in something buildable_to was placed; what is left is a node
    // that turned into another, like a slab becoming full wood.
    if (c.after.content == engine::CONTENT_AIR)
      did.push_back("removed " + name(c.before) + " at " + at);
    else if (c.before.content == engine::CONTENT_AIR || w.def(c.before).buildable_to)
      did.push_back("placed " + name(c.after) + " at " + at);
    else
      did.push_back("changed " + at + " from " + name(c.before) + " to " + name(c.after));
  }
  // Needed when the placed node is not among the changes written above, for example because it
  // came fifth; it then goes first in the answer.
  if (r.outcome == PlaceOutcome::placed && r.pos && !placed_seen)
    did.insert(did.begin(),
               "placed " + name(w.get_node(*r.pos)) + " at " + engine::pos_to_string(*r.pos));
  if (r.changes.size() > kShown || r.more_changes) did.push_back("more nodes changed");
  for (engine::ObjectId id : r.added) {
    engine::ObjectHandle h = w.object(id);
    did.push_back("added " + h.entity_name() + " #" + std::to_string(id) + " at " +
                  show_vec(h.get_pos()));
  }
  std::string effects;
  for (const std::string& e : did) effects += (effects.empty() ? "" : ", ") + e;
  // held is the stack from before the action. With two slabs held, placing one says that the stack
  // is now a single slab, and placing the last says that it is used up.
  std::string stack = r.stack == held   ? "the stack is kept"
                      : r.stack.empty() ? "the stack is used up"
                                        : "the stack is now " + r.stack.to_string();
  switch (r.outcome) {
    case PlaceOutcome::window_opened:
      return "opened the window of " + name(w.get_node(under)) + " at " +
             engine::pos_to_string(under);
    case PlaceOutcome::right_clicked:
      return "right-clicked " + name(w.get_node(under)) + " at " + engine::pos_to_string(under) +
             (effects.empty() ? "" : ": " + effects) + "; " + stack;
    case PlaceOutcome::item_handled:
      return "placing of " + held.name() +
             " by its own handler: " + (effects.empty() ? "no node or object changed" : effects) +
             "; " + stack;
    default:
      return effects;
  }
}

// The side of `under` that faces the player's eye: where a client would point at it.
Pos facing_side(engine::World& w, const std::string& player, Pos under) {
  engine::ObjectHandle h = w.player(player);
  // Without a valid player object the top side is taken.
  Vec3 d = h.valid() ? engine::eye_position(h) - Vec3(under) : Vec3{0, 1, 0};
  double ax = std::abs(d.x), ay = std::abs(d.y), az = std::abs(d.z);
  // The longest part of the vector from node to eye picks the side, ties going to y, then x. For
  // an eye at offset (-1,1.6,-3) the largest is az with 3, so the neighbour on the -z side is
  // returned.
  if (ay >= ax && ay >= az) return under + Pos{0, d.y >= 0 ? 1 : -1, 0};
  if (ax >= az) return under + Pos{d.x >= 0 ? 1 : -1, 0, 0};
  return under + Pos{0, 0, d.z >= 0 ? 1 : -1};
}

// Written by hand beside the table in dispatch: a command added or changed there needs its text
// here too.
constexpr std::string_view kHelp =
    "ok commands: join NAME, leave NAME, as NAME, /COMMAND ARGS, say TEXT, step [N] [DTIME], "
    "wait SECONDS, node X,Y,Z, setnode X,Y,Z NAME [STATE], meta X,Y,Z [KEY], give ITEMSTRING, "
    "teleport X,Y,Z, time [T], dig X,Y,Z, place X,Y,Z FACE, use [X,Y,Z|#ID], punch X,Y,Z|#ID, "
    "rightclick X,Y,Z [FACE]|#ID, wield SLOT, move FROMLOC FROMLIST FROMSLOT TOLOC TOLIST TOSLOT "
    "[COUNT], drop LIST SLOT [COUNT], craft [COUNT], submit FORMNAME FIELD=VALUE... "
    "(FORMNAME \"\" is the inventory window), controls KEY..., look YAW PITCH, respawn, "
    "inv [LOCATION] [LIST], invform [NAME], objects X,Y,Z RADIUS, hp [NAME|#ID], "
    "status [NAME|#ID], hud [NAME], spawn NAME X,Y,Z [SAVED TEXT], find X,Y,Z RADIUS NAME..., "
    "save, quit (locations: player, player:NAME, node:X,Y,Z, detached:NAME; slots count from 1)";

// An entity's saved text as objects shows it: one line, cut to 80 bytes.
std::string saved_text_shown(engine::Entity& e) {
  constexpr size_t kShown = 80;
  std::string text;
  try {
    // An entity that throws while saving becomes a short text, so the other objects of the same
    // answer are still shown.
    text = e.on_save();
  } catch (const std::exception& ex) {
    return "cannot save: " + one_line(ex.what());
  }
  if (text.size() <= kShown) return one_line(text);
  // text[cut] is the first byte left out. While it is a UTF-8 continuation byte the cut would fall
  // inside a character, so it moves back: a three-byte character at bytes 79 to 81 moves the cut
  // from 80 to 79 and is dropped whole.
  size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole chars
  return one_line(std::string_view(text).substr(0, cut)) + "...";
}

}  // namespace

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow: "%4" at the end is refused, while in "%41" i is 0, the size is 3 and
    // the pair gives 4 * 16 + 1 = 65, the letter A.
    if (i + 2 >= text.size()) return std::nullopt;
    int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
    i += 2;
  }
  return out;
}

Console::Console(engine::Server& server, std::ostream& out, double dtime, bool quiet)
    : server_(server), out_(out), dtime_(dtime), quiet_(quiet) {
  engine::World& w = server_.world();
  // The callback keeps this, so the destructor has to take it off again. It is set even in quiet
  // mode, which silences the log lines and note but not these events.
  w.outbox().set_listener([this](const engine::OutboxEntry& e) {
    using K = engine::OutboxEntry::Kind;
    if (e.kind == K::chat)
      print_event("chat " + (e.player.empty() ? std::string("*") : e.player) + ": " +
                  one_line(e.a));
    else if (e.kind == K::window_show)
      print_event("window " + e.player + " " + one_line(e.a));
    else if (e.kind == K::sound_play)
      print_event(sound_line(e));
    else if (e.kind == K::sound_stop)
      print_event("sound stop #" + std::to_string(e.id));
  });
  if (!quiet_)
    sink_ = w.log().add_sink([this](engine::LogLevel level, std::string_view line) {
      // Keeps action and the levels ordered before it.
      if (level > engine::LogLevel::action) return;
      print_event("log " + engine::to_lower(engine::log_level_name(level)) + " " +
                  std::string(line));
    });
  // The default wait takes its steps one after another with no pause of its own, so the command
  // does not last as long as the seconds it names.
  wait_ = [this](double seconds) {
    step_for(seconds);
    return "ok waited " + engine::number_to_string(seconds) + " s, game time " +
           fixed(server_.world().game_time());
  };
}

Console::~Console() {
  engine::World& w = server_.world();
  // The callbacks point to this object. The server is only referenced and can outlive it, and a
  // later chat or log line would then call into a destroyed console.
  w.outbox().set_listener({});
  if (sink_) w.log().remove_sink(sink_);
}

std::string Console::sound_line(const engine::OutboxEntry& e) {
  std::string line = "sound " + one_line(e.a);
  // A sound on an object plays where the object is.
  std::optional<Vec3> at = e.pos;
  // An entry with its own position keeps it; with neither a position nor a live object the line
  // has no "at" part.
  if (!at && e.object != 0) {
    engine::ObjectHandle h = server_.world().object(e.object);
    if (h.valid()) at = h.get_pos();
  }
  if (at) line += " at " + show_vec(*at);
  line += " #" + std::to_string(e.id);
  if (e.loop) line += " loop";
  if (!e.player.empty()) line += " to " + e.player;
  return line;
}

void Console::print_event(const std::string& line) {
  // Flushed at once: in real time, events of the step loop come between commands.
  out_ << line << '\n';
  out_.flush();
}

void Console::note(std::string_view text) {
  if (quiet_) return;
  out_ << text << '\n';
  out_.flush();
}

void Console::step_for(double seconds) {
  // Written as a negation so that NaN is refused as well as zero and negative values.
  if (!(seconds > 0)) return;
  // Rounds up to whole steps: 1.15 s at 0.1 s makes 12. The small subtraction stops a quotient
  // like 11.0000000001, a rounding error, from adding a twelfth step.
  auto n = uint64_t(std::ceil(seconds / dtime_ - 1e-9));
  // The optional interrupted_ callback is asked before each step, so a long wait can be cut short
  // between steps.
  for (uint64_t i = 0; i < n && !(interrupted_ && interrupted_()); ++i) server_.step(dtime_);
}

void Console::run_line(std::string_view line) {
  std::optional<std::string> answer = execute(line);
  if (!answer) return;
  out_ << *answer << '\n';
  out_.flush();
}

std::optional<std::string> Console::execute(std::string_view line) {
  std::string_view text = engine::trim(line);
  // nullopt means no answer at all, and run_line then prints nothing.
  if (text.empty() || text[0] == '#') return std::nullopt;
  if (text.size() > CONSOLE_LINE_MAX) return "error: line too long";
  try {
    // fail throws ConsoleError, so from here on a refusal at any depth lands in the first catch
    // below and becomes the answer.
    if (!server_.started()) fail("the world is not running");
    // A slash line goes whole to the chat, slash included, without being split.
    if (text[0] == '/') return cmd_chat(text);
    Args a;
    size_t space = text.find_first_of(" \t");
    std::string_view cmd = text.substr(0, space);
    if (space != std::string_view::npos) {
      // rest keeps the spacing inside the arguments for say and give; words is the split form that
      // other commands read. Splitting at spaces, then tabs, and dropping empty pieces turns "5
      // 0.1" into the words 5 and 0.1.
      a.rest = std::string(engine::trim(text.substr(space)));
      for (std::string& word : engine::split(a.rest, ' ')) {
        std::string_view t = engine::trim(word);
        if (t.empty()) continue;
        for (std::string& part : engine::split(t, '\t'))
          if (!part.empty()) a.words.push_back(part);
      }
    }
    return dispatch(cmd, a);
  } catch (const ConsoleError& e) {
    return "error: " + one_line(e.text);
  } catch (const std::exception& e) {
    // Something that was thrown but is not a refusal. The word internal tells the two apart, and
    // the console can go on with the next line.
    return "error: internal: " + one_line(e.what());
  }
}

std::string Console::dispatch(std::string_view cmd, Args& a) {
  using Handler = std::string (Console::*)(Args&);
  static constexpr std::pair<std::string_view, Handler> table[] = {
      {"join", &Console::cmd_join},       {"leave", &Console::cmd_leave},
      {"as", &Console::cmd_as},           {"step", &Console::cmd_step},
      {"wait", &Console::cmd_wait},       {"node", &Console::cmd_node},
      {"setnode", &Console::cmd_setnode}, {"meta", &Console::cmd_meta},
      {"give", &Console::cmd_give},       {"teleport", &Console::cmd_teleport},
      {"time", &Console::cmd_time},       {"dig", &Console::cmd_dig},
      {"place", &Console::cmd_place},     {"use", &Console::cmd_use},
      {"punch", &Console::cmd_punch},     {"rightclick", &Console::cmd_rightclick},
      {"wield", &Console::cmd_wield},     {"move", &Console::cmd_move},
      {"drop", &Console::cmd_drop},       {"craft", &Console::cmd_craft},
      {"submit", &Console::cmd_submit},   {"controls", &Console::cmd_controls},
      {"look", &Console::cmd_look},       {"respawn", &Console::cmd_respawn},
      {"inv", &Console::cmd_inv},         {"objects", &Console::cmd_objects},
      {"save", &Console::cmd_save},       {"hp", &Console::cmd_hp},
      {"status", &Console::cmd_status},   {"spawn", &Console::cmd_spawn},
      {"hud", &Console::cmd_hud},         {"invform", &Console::cmd_invform},
      {"find", &Console::cmd_find},
  };
  if (cmd == "say") {
    if (a.rest.empty()) fail("missing text");
    return cmd_chat(a.rest);
  }
  if (cmd == "help") return std::string(kHelp);
  if (cmd == "quit") {
    // done comes before the flag, so a quit line that it refuses does not end the console.
    a.done();
    quit_ = true;
    return "ok bye";
  }
  for (const auto& [name, fn] : table)
    if (cmd == name) return (this->*fn)(a);
  // Nothing is returned after this, since fail leaves by an exception.
  fail("unknown command '" + std::string(cmd) + "' (try help)");
}

const std::string& Console::acting() const {
  // current_ is empty before the first join, and again after the acting player leaves.
  if (current_.empty()) fail("no player: use join NAME or as NAME first");
  return current_;
}

// ---- players ----

std::string Console::cmd_join(Args& a) {
  std::string name = a.next("player name");
  a.done();
  engine::World& w = server_.world();
  engine::Client c(w, name);
  // Asked before join so that an already connected name gets a clear refusal and current_ stays as
  // it was.
  if (c.joined()) fail(name + " is already connected");
  engine::ActionResult r = c.join();
  if (!r) return result_text(r);
  current_ = name;
  return "ok " + name + " joined at " + show_vec(c.object().get_pos());
}

std::string Console::cmd_leave(Args& a) {
  std::string name = a.next("player name");
  a.done();
  engine::ActionResult r = engine::Client(server_.world(), name).leave();
  if (!r) return result_text(r);
  // Someone else leaving does not change who is acting.
  if (current_ == name) current_.clear();
  return "ok " + name + " left";
}

std::string Console::cmd_as(Args& a) {
  std::string name = a.next("player name");
  a.done();
  // Checked here so that later commands do not act for a name without a player.
  if (!engine::Client(server_.world(), name).joined()) fail(name + " is not connected");
  current_ = name;
  return "ok acting as " + name;
}

std::string Console::cmd_chat(std::string_view text) {
  engine::ActionResult r = engine::Client(server_.world(), acting()).chat(text);
  if (!r) return result_text(r);
  // A message of just "ok" is not repeated as "ok ok".
  return r.message == "ok" || r.message.empty() ? "ok" : "ok " + one_line(r.message);
}

// ---- time ----

std::string Console::cmd_step(Args& a) {
  uint64_t n = 1;
  double dt = dtime_;
  if (auto s = a.maybe()) n = uint64_t(parse_whole(*s, 1, CONSOLE_STEPS_MAX, "step count"));
  if (auto s = a.maybe()) {
    dt = parse_real(*s, 0, DTIME_MAX, "step length");
    // The lower bound given to parse_real is 0, so a step of no length needs this second check.
    if (!(dt > 0)) fail("the step length must be above 0");
  }
  a.done();
  for (uint64_t i = 0; i < n && !(interrupted_ && interrupted_()); ++i) server_.step(dt);
  return "ok stepped " + std::to_string(n) + ", game time " + fixed(server_.world().game_time());
}

std::string Console::cmd_wait(Args& a) {
  double s = parse_real(a.next("seconds"), 0, CONSOLE_WAIT_MAX, "seconds");
  a.done();
  return wait_(s);
}

std::string Console::cmd_time(Args& a) {
  engine::World& w = server_.world();
  if (auto s = a.maybe()) {
    double t = parse_real(*s, 0, 1, "time of day");
    a.done();
    w.set_time_of_day(t);
    // Read back from the world instead of repeating t, so the answer shows what was really set.
    return "ok time of day " + fixed(w.time_of_day(), 4);
  }
  return "ok time of day " + fixed(w.time_of_day(), 4) + ", game time " + fixed(w.game_time()) +
         ", day " + std::to_string(w.day_count());
}

// ---- admin commands ----

std::string Console::cmd_node(Args& a) {
  Pos p = parse_position(a.next("position"));
  a.done();
  engine::World& w = server_.world();
  // Comes before the reads, since the position may be far from any player.
  make_loaded(w, p);
  engine::Node n = w.get_node(p);
  std::optional<int> light = w.light_at(p);
  // The light is a dash when light_at has no value: "ok grundel:wood 0 -".
  return "ok " + w.node_name(n) + " " + std::to_string(int(n.state)) + " " +
         (light ? std::to_string(*light) : std::string("-"));
}

std::string Console::cmd_setnode(Args& a) {
  Pos p = parse_position(a.next("position"));
  std::string name = a.next("node name");
  int state = 0;
  if (auto s = a.maybe()) state = int(parse_whole(*s, 0, 255, "state byte"));
  a.done();
  engine::World& w = server_.world();
  const engine::NodeDef* def = w.node_def(name);
  if (!def) fail("unknown node '" + name + "'");
  make_loaded(w, p);
  // def->name is used instead of the typed name, which may be an alias.
  if (!w.set_node(p, def->name, uint8_t(state))) fail("cannot set " + engine::pos_to_string(p));
  return "ok " + def->name + " at " + engine::pos_to_string(p);
}

std::string Console::cmd_meta(Args& a) {
  Pos p = parse_position(a.next("position"));
  std::optional<std::string> key = a.maybe();
  a.done();
  engine::World& w = server_.world();
  make_loaded(w, p);
  const engine::NodeMeta* m = w.find_meta(p);
  // A key that is not set, or a node without metadata, gives an empty value and not an error, so
  // it looks the same as a key holding an empty text.
  if (key) return "ok " + one_line(*key) + "=" + one_line(m ? m->get_string(*key) : std::string());
  if (!m || m->fields().empty()) return "ok (none)";
  std::string out = "ok";
  bool first = true;
  for (const auto& [k, v] : m->fields()) {
    out += first ? " " : "; ";
    first = false;
    out += one_line(k) + "=" + one_line(v);
  }
  return out;
}

std::string Console::cmd_give(Args& a) {
  const std::string& who = acting();
  if (a.rest.empty()) fail("missing item string");
  engine::World& w = server_.world();
  // The whole rest is parsed, because an item string may have spaces, as in "grundel:torch 10".
  engine::ItemStack stack = engine::ItemStack::parse(a.rest);
  if (stack.empty()) fail("bad item string '" + a.rest + "'");
  const engine::ItemDef* def = w.item_def(stack.name());
  if (!def || def->name.empty()) fail("unknown item '" + stack.name() + "'");
  if (engine::is_builtin_content(def->name)) fail("cannot give '" + def->name + "': not an item");
  // The definition's name replaces the typed one, so an alias is stored under the real item:
  // dorvane:bed ends up as dorvane:bed_bottom.
  stack.set_name(def->name);
  engine::Inventory* inv = w.inventory(engine::InvLocation::of_player(who));
  if (!inv) fail(who + " has no inventory");
  engine::ItemStack left = inv->add_item("main", stack);
  // add_item returns what did not fit. With 10 given and 3 left over the answer reports 7 as given
  // and 3 without room; nothing taken at all is an error.
  if (left.count() == stack.count()) fail("no room in " + who + "'s main list");
  std::string out = "ok gave " + who + " " + stack.peek(stack.count() - left.count()).to_string();
  if (!left.empty()) out += "; no room for " + left.to_string();
  return out;
}

std::string Console::cmd_teleport(Args& a) {
  const std::string& who = acting();
  Vec3 v = parse_vector(a.next("position"));
  a.done();
  engine::ObjectHandle h = server_.world().player(who);
  if (!h.valid()) fail(who + " is not connected");
  h.set_pos(v);
  // Without this a falling player would keep the old speed at the new place.
  h.set_velocity({});
  return "ok " + who + " at " + show_vec(h.get_pos());
}

// ---- client actions ----

std::string Console::cmd_dig(Args& a) {
  Pos p = parse_position(a.next("position"));
  a.done();
  engine::World& w = server_.world();
  engine::Client c(w, acting());
  // Read before digging, while the node is still there to be named.
  std::string before = w.node_name(w.get_node(p));
  engine::ActionResult r = c.dig(p);
  if (!r) return result_text(r);
  return "ok dug " + before + " at " + engine::pos_to_string(p);
}

std::string Console::cmd_place(Args& a) {
  Pos under = parse_position(a.next("position"));
  std::string face = a.next("face (+x -x +y -y +z -z)");
  a.done();
  std::optional<Pos> d = parse_face(face);
  if (!d) fail("bad face '" + face + "' (want +x -x +y -y +z -z)");
  engine::World& w = server_.world();
  engine::Client c(w, acting());
  // Taken before placing, as that may shrink the stack; place_text compares it with the stack in
  // the report.
  const engine::ItemStack held = c.object().get_wielded_item();
  engine::PlaceReport rep;
  engine::ActionResult r = c.place(under, under + *d, {}, &rep);
  // An item handler that did nothing gets a message of its own that names the item.
  if (!r && rep.outcome == engine::PlaceOutcome::item_handled)
    return "error: placing of " + held.name() + " by its own handler changed nothing";
  if (!r) return result_text(r);
  return "ok " + place_text(w, under, held, rep);
}

std::string Console::cmd_use(Args& a) {
  engine::World& w = server_.world();
  engine::Client c(w, acting());
  engine::PointedThing pt;
  if (auto target = a.maybe()) {
    // "#ID" is tried first; a word that is not of that form has to be a position. With no word at
    // all pt keeps its default type.
    if (auto id = parse_object_ref(*target)) {
      pt.type = engine::PointedThing::Type::object;
      pt.object = w.object(*id);
      if (!pt.object.valid()) fail("no object " + *target);
      pt.intersection = pt.object.get_pos();
    } else {
      pt.type = engine::PointedThing::Type::node;
      pt.under = parse_position(*target);
      pt.above = facing_side(w, c.name(), pt.under);
      // The middle of the touched face: under (3,9,0) and above (3,10,0) give (3,9.5,0).
      pt.intersection = (Vec3(pt.under) + Vec3(pt.above)) * 0.5;
    }
  }
  a.done();
  return result_text(c.use(pt));
}

std::string Console::cmd_punch(Args& a) {
  std::string target = a.next("position or #ID");
  a.done();
  engine::Client c(server_.world(), acting());
  if (auto id = parse_object_ref(target)) return result_text(c.punch_object(*id));
  return result_text(c.punch_node(parse_position(target)));
}

std::string Console::cmd_rightclick(Args& a) {
  std::string target = a.next("position or #ID");
  engine::World& w = server_.world();
  engine::Client c(w, acting());
  if (auto id = parse_object_ref(target)) {
    // An object has no face to name, so no further word is read for it.
    a.done();
    return result_text(c.right_click_object(*id));
  }
  Pos under = parse_position(target);
  Pos above = facing_side(w, c.name(), under);
  if (auto face = a.maybe()) {
    std::optional<Pos> d = parse_face(*face);
    if (!d) fail("bad face '" + *face + "' (want +x -x +y -y +z -z)");
    // A typed face overrules the side worked out from the player's eye.
    above = under + *d;
  }
  a.done();
  return result_text(c.right_click_node(under, above));
}

std::string Console::cmd_wield(Args& a) {
  int slot = int(parse_whole(a.next("slot"), 1, engine::HOTBAR_SIZE_MAX, "slot"));
  a.done();
  engine::Client c(server_.world(), acting());
  // Slots are typed from 1 but counted from 0 by the engine: slot 1 is index 0.
  engine::ActionResult r = c.select_slot(slot - 1);
  if (!r) return result_text(r);
  engine::ItemStack held = c.object().get_wielded_item();
  return "ok wielding " + (held.empty() ? std::string("nothing") : held.to_string());
}

namespace {

// "player" (the acting player), "player:NAME", "node:X,Y,Z" or "detached:NAME".
std::optional<engine::InvLocation> parse_location(const std::string& text,
                                                  const std::string& acting_name) {
  // The caller chooses the name: cmd_move passes an empty one, cmd_inv the acting player.
  if (text == "player") return engine::InvLocation::of_player(acting_name);
  if (engine::starts_with(text, "player:")) return engine::InvLocation::of_player(text.substr(7));
  if (engine::starts_with(text, "node:"))
    return engine::InvLocation::of_node(parse_position(text.substr(5)));
  if (engine::starts_with(text, "detached:"))
    return engine::InvLocation::of_detached(text.substr(9));
  // Not an error here, because cmd_inv then takes the word as a list name; location_arg makes it
  // one.
  return std::nullopt;
}

engine::InvLocation location_arg(const std::string& text, const std::string& acting_name) {
  auto loc = parse_location(text, acting_name);
  if (!loc) fail("bad location '" + text + "' (player, node:X,Y,Z or detached:NAME)");
  return *loc;
}

int slot_arg(const std::string& text) {
  // The upper limit keeps the number well inside int; whether the list has such a slot is not
  // checked here.
  return int(parse_whole(text, 1, 1000000, "slot")) - 1;
}

int count_arg(std::optional<std::string> text) {
  // 0 means that no count was typed, which a typed count cannot be as it starts at 1.
  return text ? int(parse_whole(*text, 1, 1000000, "count")) : 0;
}

std::string describe_list(const engine::InventoryList& list) {
  std::string out = list.name + ":";
  bool any = false;
  for (size_t i = 0; i < list.stacks.size(); ++i) {
    // Empty slots are left out but still counted, so a lone stack in the third slot shows as 3=.
    if (list.stacks[i].empty()) continue;
    out += any ? ", " : " ";
    any = true;
    out += std::to_string(i + 1) + "=" + one_line(list.stacks[i].to_string());
  }
  if (!any) out += " empty";
  return out;
}

}  // namespace

std::string Console::cmd_move(Args& a) {
  const std::string& who = acting();
  engine::InvEnd from, to;
  // The acting player's own lists are named with an empty player name, as a client does.
  from.loc = location_arg(a.next("source location"), "");
  from.list = a.next("source list");
  from.index = slot_arg(a.next("source slot"));
  to.loc = location_arg(a.next("target location"), "");
  to.list = a.next("target list");
  to.index = slot_arg(a.next("target slot"));
  int count = count_arg(a.maybe());
  a.done();
  engine::ActionResult r = engine::Client(server_.world(), who).move_item(from, to, count);
  if (!r) return result_text(r);
  return "ok moved " + std::to_string(r.count);
}

std::string Console::cmd_drop(Args& a) {
  const std::string& who = acting();
  engine::InvEnd from;
  from.loc = engine::InvLocation::of_player("");
  from.list = a.next("list");
  from.index = slot_arg(a.next("slot"));
  int count = count_arg(a.maybe());
  a.done();
  engine::ActionResult r = engine::Client(server_.world(), who).drop_item(from, count);
  if (!r) return result_text(r);
  return "ok dropped " + std::to_string(r.count);
}

std::string Console::cmd_craft(Args& a) {
  int count = 1;
  if (auto s = a.maybe()) count = int(parse_whole(*s, 1, 1000, "count"));
  a.done();
  engine::ActionResult r = engine::Client(server_.world(), acting()).craft(count);
  if (!r) return result_text(r);
  return "ok crafted " + std::to_string(r.count);
}

std::string Console::cmd_submit(Args& a) {
  const std::string& who = acting();
  std::string formname = a.next("form name");
  // "" names the inventory window (a literal "" is %22%22).
  auto decoded_name = formname == "\"\"" ? std::string() : percent_decode(formname);
  if (!decoded_name) fail("bad escape in '" + formname + "'");
  engine::Fields fields;
  while (auto word = a.maybe()) {
    // Cut at the first = before decoding, so a value may hold more of them and a name can carry
    // one as %3D. "text=%41%42" becomes the field text with the value AB; "=v" is refused for its
    // empty name.
    size_t eq = word->find('=');
    if (eq == std::string::npos) fail("bad field '" + *word + "' (want FIELD=VALUE)");
    auto k = percent_decode(std::string_view(*word).substr(0, eq));
    auto v = percent_decode(std::string_view(*word).substr(eq + 1));
    if (!k || !v) fail("bad escape in '" + *word + "'");
    if (k->empty()) fail("empty field name in '" + *word + "'");
    fields.emplace_back(std::move(*k), std::move(*v));
  }
  return result_text(engine::Client(server_.world(), who).submit_window(*decoded_name, fields));
}

std::string Console::cmd_controls(Args& a) {
  engine::PlayerControls pc;
  static constexpr std::pair<std::string_view, bool engine::PlayerControls::*> keys[] = {
      {"up", &engine::PlayerControls::up},       {"down", &engine::PlayerControls::down},
      {"left", &engine::PlayerControls::left},   {"right", &engine::PlayerControls::right},
      {"jump", &engine::PlayerControls::jump},   {"aux1", &engine::PlayerControls::aux1},
      {"sneak", &engine::PlayerControls::sneak}, {"dig", &engine::PlayerControls::dig},
      {"place", &engine::PlayerControls::place}, {"zoom", &engine::PlayerControls::zoom},
  };
  std::string held;
  while (auto word = a.maybe()) {
    bool found = false;
    for (const auto& [name, member] : keys)
      if (*word == name) {
        pc.*member = true;
        found = true;
      }
    if (!found)
      fail("unknown key '" + *word + "' (up down left right jump aux1 sneak dig place zoom)");
    held += " " + *word;
  }
  // pc starts afresh on each call, so keys not named are let go, and a bare controls releases them
  // all.
  engine::ActionResult r = engine::Client(server_.world(), acting()).set_controls(pc);
  if (!r) return result_text(r);
  return held.empty() ? "ok no keys held" : "ok holding" + held;
}

std::string Console::cmd_look(Args& a) {
  double yaw = parse_real(a.next("yaw"), -360, 360, "yaw in degrees");
  double pitch = parse_real(a.next("pitch"), -90, 90, "pitch in degrees");
  a.done();
  // Degrees are typed but radians passed on: a yaw of 90 becomes about 1.571.
  constexpr double rad = std::numbers::pi / 180;
  return result_text(engine::Client(server_.world(), acting()).look(yaw * rad, pitch * rad));
}

std::string Console::cmd_respawn(Args& a) {
  a.done();
  engine::Client c(server_.world(), acting());
  engine::ActionResult r = c.respawn();
  if (!r) return result_text(r);
  return "ok respawned at " + show_vec(c.object().get_pos());
}

// ---- looking around ----

std::string Console::cmd_inv(Args& a) {
  engine::World& w = server_.world();
  std::optional<engine::InvLocation> loc;
  std::optional<std::string> list;
  if (auto first = a.maybe()) {
    // current_ is passed rather than acting(), so a node or detached inventory can be looked at
    // with no player chosen. A word that is no location, such as craft, becomes the list name.
    loc = parse_location(*first, current_);
    if (!loc) list = *first;
  }
  if (!list) list = a.maybe();
  a.done();
  if (!loc) loc = engine::InvLocation::of_player(acting());
  // A plain "player" with nobody acting gives an empty name; acting() then fails with the message
  // that asks for a join first.
  if (loc->kind == engine::InvLocation::Kind::player && loc->name.empty()) acting();
  if (loc->kind == engine::InvLocation::Kind::node) make_loaded(w, loc->pos);
  engine::Inventory* inv = w.inventory(*loc);
  if (!inv) fail("no such inventory");
  if (list) {
    const engine::InventoryList* l = inv->find_list(*list);
    if (!l) fail("no list '" + *list + "'");
    return "ok " + describe_list(*l);
  }
  if (inv->lists().empty()) return "ok no lists";
  std::string out = "ok";
  bool first = true;
  for (const engine::InventoryList& l : inv->lists()) {
    out += first ? " " : "; ";
    first = false;
    out += describe_list(l);
  }
  return out;
}

std::string Console::cmd_objects(Args& a) {
  Vec3 center = parse_vector(a.next("position"));
  double radius = parse_real(a.next("radius"), 0, 1000, "radius");
  a.done();
  std::vector<engine::ObjectHandle> found = server_.world().objects_within(center, radius);
  std::string out = "ok " + std::to_string(found.size()) + " objects";
  bool first = true;
  for (const engine::ObjectHandle& h : found) {
    out += first ? ": " : "; ";
    first = false;
    std::string name = h.is_player() ? h.player_name() : h.entity_name();
    out += "#" + std::to_string(h.id()) + " " + one_line(name) + " " + show_vec(h.get_pos()) +
           " hp " + std::to_string(h.get_hp());
    // Dropped items show their item string, other entities their saved text cut short. An object
    // without an entity gets no brackets.
    if (auto* item = h.entity_as<carrowby::ItemEntity>())
      out += " [" + one_line(item->itemstring) + "]";
    else if (engine::Entity* e = h.entity())
      out += " [" + saved_text_shown(*e) + "]";
  }
  return out;
}

std::string Console::cmd_save(Args& a) {
  a.done();
  engine::World& w = server_.world();
  if (!w.has_database()) fail("this world has no database");
  // Players are saved first, and the map only if that worked, so "ok saved" means that both calls
  // succeeded.
  if (engine::PlayerManager& pm = w.players(); !pm.save_all()) fail("saving the players failed");
  if (!w.save()) fail("saving the map failed (it is retried at the next autosave)");
  return "ok saved";
}

}  // namespace app
