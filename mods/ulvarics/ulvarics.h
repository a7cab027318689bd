#pragma once
// The signal package's public table, `ulvaric`.
//
// A node takes part in circuits through its signal record, kept in `def.extras` under
// RECORD_KEY: a receptor (a source), an effector (a consumer) and/or a conductor (passes the
// signal on by turning into its on or off variant). A receptor never calls effectors itself: it
// calls receptor_on / receptor_off, which queue an action; the action queue's next run walks from
// the receptor's neighbours and queues actions for the effectors it reaches, which act on the run
// after that.
//
//   ulvaric::SignalRecord rec;
//   rec.effector = ulvaric::Effector{};
//   rec.effector->action_on = [](engine::World& w, engine::Pos p, engine::Node, const
//   ulvaric::Link&) {...}; def.extras.set(std::string(ulvaric::RECORD_KEY), rec);
//   ...
//   ulvaric::receptor_on(w, pos, ulvaric::rules(w).pplate);
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "engine/content/defs.h"
#include "engine/core/value.h"
#include "engine/core/vec.h"
#include "engine/inventory/itemstack.h"
#include "engine/server/loader.h"
#include "engine/server/world.h"

namespace ulvaric {

void load(engine::Loader& l);

// ---------------------------------------------------------------------------------------------
// Rules

// An offset from a node to a neighbour, with an optional name by which a node tells its
// connections apart. Rules compare by offset only; the name travels with rotation and reaches
// effectors inside the link.
struct Rule {
  int32_t x = 0, y = 0, z = 0;
  std::string name;  // "" for none

  Rule() = default;
  Rule(int32_t x_, int32_t y_, int32_t z_, std::string name_ = "")
      : x(x_), y(y_), z(z_), name(std::move(name_)) {}
  explicit Rule(engine::Pos p) : x(p.x), y(p.y), z(p.z) {}
  engine::Pos offset() const { return {x, y, z}; }
  bool operator==(const Rule& o) const { return x == o.x && y == o.y && z == o.z; }
};
// The receiver's own input rule that points back at the sender.
using Link = Rule;

// A rule list: flat (rules) or nested (metarules, each a flat list; one per channel of a
// multi-state conductor). Immutable; copies share their storage, so handing one out is cheap.
class RuleList {
 public:
  RuleList() = default;
  RuleList(std::vector<Rule> flat);
  RuleList(std::initializer_list<Rule> flat) : RuleList(std::vector<Rule>(flat)) {}
  static RuleList nested(std::vector<std::vector<Rule>> metarules);

  bool is_nested() const { return d_ && d_->nested; }
  bool empty() const { return !d_ || d_->flat.empty(); }
  // Every rule, the metarules joined in order.
  std::span<const Rule> flat() const {
    return d_ ? std::span<const Rule>(d_->flat) : std::span<const Rule>();
  }
  // The metarules of a nested list (empty for a flat one).
  std::span<const std::vector<Rule>> metarules() const {
    return d_ ? std::span<const std::vector<Rule>>(d_->meta) : std::span<const std::vector<Rule>>();
  }
  // Same structure and offsets (names not compared).
  bool operator==(const RuleList& o) const;
  // True when both share one storage.
  bool same_list(const RuleList& o) const { return d_ == o.d_; }

 private:
  struct Data {
    bool nested = false;
    std::vector<Rule> flat;
    std::vector<std::vector<Rule>> meta;
  };
  std::shared_ptr<const Data> d_;
};

// Rules given by a function of the node (its state byte, say).
using RulesFn = std::function<RuleList(const engine::World&, engine::Node)>;
// A part's rules: none (the preset `default` applies), a list, or a function.
using Rules = std::variant<std::monostate, RuleList, RulesFn>;

// The named presets, `rules` of `ulvaric`, built once per world.
struct Presets {
  RuleList default_;  // the four sides and the eight cells one up or down from them
  RuleList floor;     // (0,-1,0), then `default`
  RuleList pplate;    // (0,-2,0), then `floor`
  RuleList buttonlike, flat, alldirs;
  RulesFn wallmounted_get;  // `floor` turned by the wall-mounted state byte
  RulesFn buttonlike_get;   // `buttonlike` turned by the facing state byte
};
const Presets& rules(engine::World& w);

// Rotations (each keeps the order and every rule's name): right (x,y,z) -> (-z,y,x),
// left -> (z,y,-x), down -> (-y,x,z), up -> (y,-x,z). A nested list turns metarule by metarule.
RuleList rotate_rules_right(const RuleList& rules);
RuleList rotate_rules_left(const RuleList& rules);
RuleList rotate_rules_up(const RuleList& rules);
RuleList rotate_rules_down(const RuleList& rules);
// A flat list is handed back as it is (the same storage); a nested one joined in order.
RuleList flattenrules(const RuleList& rules);
// (-x,-y,-z), without the name.
Rule invertRule(const Rule& r);
// The channel of a link: 1 for flat rules or no link, else the number of the first metarule
// holding a rule with the link's offset (0 when none does).
int rule2bit(const std::optional<Rule>& link, const RuleList& rules);
// Nothing for flat rules; else the number of the first metarule holding the rule, or nothing.
std::optional<int> rule2metaindex(const Rule& rule, const RuleList& rules);
// Without a rule: nothing for flat rules, else the flattened rules.
std::optional<RuleList> rule2metaindex(const RuleList& rules);
// Empty for an empty list; the whole list for a flat one; else the metarule holding the rule,
// or empty when none does.
std::vector<Rule> rule2meta(const Rule& rule, const RuleList& rules);

// The table forms used by the action queue and its file: a rule is {x=, y=, z=[, name=]}, a
// list is a list of those (nested: a list of lists). The readers accept whole-number offsets
// and a text name only.
engine::Value rule_to_value(const Rule& r);
std::optional<Rule> rule_from_value(const engine::Value& v);
engine::Value rules_to_value(const RuleList& rules);
std::optional<RuleList> rules_from_value(const engine::Value& v);
engine::Value pos_to_value(engine::Pos p);
// Whole-number coordinates inside the map only.
std::optional<engine::Pos> pos_from_value(const engine::Value& v);

// ---------------------------------------------------------------------------------------------
// Signal records

// The states records compare against (`state` of `ulvaric`).
namespace state {
inline constexpr std::string_view on = "on";
inline constexpr std::string_view off = "off";
}  // namespace state

inline constexpr std::string_view RECORD_KEY = "ulvarics";
// Fields register_node adds to both variants of a pair (in def.extras, as std::string).
inline constexpr std::string_view BASENAME_KEY = "__ulvaric_basename";
inline constexpr std::string_view STATE_KEY = "__ulvaric_state";

// An effector action gets the effector's position, its node as read when the action runs and
// the link; action_change also the new state, "on" or "off". Called on the queue's second run
// after the receptor call.
using ActionFn = std::function<void(engine::World&, engine::Pos, engine::Node, const Link&)>;
using ChangeFn = std::function<void(engine::World&, engine::Pos, engine::Node, const Link&,
                                    std::string_view new_state)>;

struct Receptor {
  std::string state;  // "on" or "off"; only "on" receptors power anything
  Rules rules;
};
struct Effector {
  ActionFn action_on;   // present: the effector can be switched on (is_effector_off)
  ActionFn action_off;  // present: the effector can be switched off (is_effector_on)
  ChangeFn action_change;
  Rules rules;
};
// Single-state: `state` "on" or "off" and the other variant's name in `offstate` / `onstate`.
// Multi-state: `states`, 2^n names shared by all variants (n metarules, one per channel); a
// variant's number is its position - 1, bit m set while channel m is on.
struct Conductor {
  std::string state;
  std::string onstate, offstate;  // "" for none
  std::vector<std::string> states;
  Rules rules;
};
struct SignalRecord {
  std::optional<Receptor> receptor;
  std::optional<Effector> effector;
  std::optional<Conductor> conductor;
};

// The parts of the record of the node registered under `name`; nullptr when there is none.
const SignalRecord* get_record(const engine::World& w, std::string_view name);
const Receptor* get_receptor(const engine::World& w, std::string_view name);
const Effector* get_effector(const engine::World& w, std::string_view name);
const Conductor* get_conductor(const engine::World& w, std::string_view name);
bool is_receptor(const engine::World& w, std::string_view name);
bool is_effector(const engine::World& w, std::string_view name);
bool is_conductor(const engine::World& w, std::string_view name);
bool is_receptor_on(const engine::World& w, std::string_view name);
bool is_receptor_off(const engine::World& w, std::string_view name);
bool is_effector_on(const engine::World& w, std::string_view name);   // has action_off
bool is_effector_off(const engine::World& w, std::string_view name);  // has action_on

// A part's rules for the node; `default` when the node lacks the part or the part its rules.
RuleList receptor_get_rules(engine::World& w, engine::Node node);
RuleList effector_get_rules(engine::World& w, engine::Node node);
RuleList conductor_get_rules(engine::World& w, engine::Node node);
// Input rules: the conductor's, else the effector's. Output rules: the conductor's, else the
// receptor's. Nothing for no node or a node without them.
std::optional<RuleList> get_any_inputrules(engine::World& w, std::optional<engine::Node> node);
std::optional<RuleList> get_any_outputrules(engine::World& w, std::optional<engine::Node> node);
// The output rules followed by the input rules (flattened when one is nested and the other
// not).
RuleList get_any_rules(engine::World& w, engine::Node node);

// Single-state: the `state`. Multi-state: without a link, some channel on; with one, the
// link's channel bit. False for no node and for a node that is no conductor.
bool is_conductor_on(engine::World& w, std::optional<engine::Node> node,
                     const std::optional<Link>& link = std::nullopt);
bool is_conductor_off(engine::World& w, std::optional<engine::Node> node,
                      const std::optional<Link>& link = std::nullopt);
// The variant to turn into (channel 1 without a link); nothing for no conductor.
std::optional<std::string> get_conductor_on(engine::World& w, engine::Node node,
                                            const std::optional<Link>& link = std::nullopt);
std::optional<std::string> get_conductor_off(engine::World& w, engine::Node node,
                                             const std::optional<Link>& link = std::nullopt);

// State numbers of multi-state conductors as binary text, most significant digit first.
std::string dec2bin(uint64_t n);
// Position (from 1) of the name in the list; throws std::runtime_error
// "<name> doesn't mention itself in <list>" when it is missing.
int getstate(std::string_view name, const std::vector<std::string>& states);
std::string getbinstate(std::string_view name, const std::vector<std::string>& states);
// Bit m (1 = the last digit); bits above the highest digit are 0.
bool get_bit(std::string_view bin, int m = 1);
// value "1" sets, "0" clears bit m; anything else, or a bit already so, gives the text back.
std::string set_bit(std::string_view bin, int m, std::string_view value);

// ---------------------------------------------------------------------------------------------
// Table helpers on engine::Value

engine::Value tablecopy(const engine::Value& v);  // deep copy
// True when a is contained in b: same type, equal for non-tables, every key of a having in b
// a value that contains a's.
bool cmpAny(const engine::Value& a, const engine::Value& b);
// A deep copy of dest, then the named keys of source that dest lacks, then source's list
// entries appended after dest's. dest's values win.
engine::Value mergetable(const engine::Value& source, const engine::Value& dest);

// ---------------------------------------------------------------------------------------------
// On/off pairs

// A variant's own fields, applied over a copy of the common definition.
using DefPatch = std::function<void(engine::NodeDef&)>;
// Registers "<name>_on", then "<name>_off". Writes into `common` the drop "<name>_off" (unless
// it has a drop), the blast handler on_blastnode (unless it has one) and BASENAME_KEY; each
// variant gets STATE_KEY "on" or "off". `name` is given as to Loader::register_node.
void register_node(engine::Loader& l, std::string_view name, engine::NodeDef& common,
                   const DefPatch& off, const DefPatch& on);
// Swaps a pair's node to its other variant (state byte and metadata kept); the new state, or
// "" (nothing done) for a node of no pair.
std::string flipstate(engine::World& w, engine::Pos pos, engine::Node node);
// Moves the node with its metadata.
void move_node(engine::World& w, engine::Pos pos, engine::Pos newpos);

// ---------------------------------------------------------------------------------------------
// Settings: "ulvaric." + name, read as the default's type; the default when unset. A number
// that cannot be read gives the default and one warning per key.
bool setting(engine::World& w, std::string_view name, bool def);
double setting(engine::World& w, std::string_view name, double def);
std::string setting(engine::World& w, std::string_view name, std::string_view def);
std::string setting(engine::World& w, std::string_view name, const char* def);
// The same with the type taken from a table value; nil for a nil or table default.
engine::Value setting(engine::World& w, std::string_view name, const engine::Value& def);

// ---------------------------------------------------------------------------------------------
// World files

// The table stored in that world file; an empty table for a missing or empty file; nothing
// when its text is no table.
std::optional<engine::Value> file2table(engine::World& w, std::string_view name);
// Replaces the file with the table's text form; false when it could not be written.
bool table2file(engine::World& w, std::string_view name, const engine::Value& table);

// ---------------------------------------------------------------------------------------------
// The action queue, `queue` of `ulvaric`

// Called with the action's position and its parameters.
using QueuedFn =
    std::function<void(engine::World&, engine::Pos, const std::vector<engine::Value>& params)>;

struct Action {
  engine::Pos pos;
  std::string func;
  std::vector<engine::Value> params;
  double time = 0;                       // seconds still to wait; 0 or less: due
  std::optional<engine::Value> owcheck;  // the overwrite key
  double priority = 1;                   // higher runs first within a run
};

class Queue {
 public:
  // Enters or replaces the queued function of that name; `package` names it in error lines.
  void add_function(std::string name, QueuedFn fn, std::string package = "");
  const QueuedFn* function(std::string_view name) const;
  // With an overwrite key, the first pending action at the same position whose key contains
  // the new one (cmpAny) is removed; the new action goes to the back. Values have value
  // semantics, so nothing the caller keeps can change what was queued.
  void add_action(engine::Pos pos, std::string func, std::vector<engine::Value> params = {},
                  double time = 0, std::optional<engine::Value> owcheck = std::nullopt,
                  double priority = 1);
  // Runs the action's function now; an unregistered one does nothing.
  void execute(engine::World& w, const Action& a);

  // The pending actions in queue order.
  std::vector<Action> actions() const;
  size_t size() const { return live_; }
  void clear();

  // One run of the runner (after the start-up pause): every due action in priority order,
  // ties in queue order; actions added meanwhile wait for a later run.
  void run(engine::World& w, double dtime);

  // The queue file's form (a list of action records) and its reader: a record that is no
  // valid action is dropped with an "error" line; false when the value is no list.
  engine::Value to_value() const;
  bool load_value(engine::World& w, const engine::Value& list);

 private:
  struct Slot {
    Action a;
    uint64_t seq = 0;
    bool removed = false;
  };
  void append(Action a);
  void compact();
  std::vector<Slot> slots_;
  size_t live_ = 0;
  uint64_t next_seq_ = 0;
  // Keyed actions by position hash: slot indices in queue order.
  std::unordered_map<int64_t, std::vector<size_t>> keyed_;
  struct Func {
    std::string package;
    QueuedFn fn;
  };
  std::map<std::string, Func, std::less<>> funcs_;
};
Queue& queue(engine::World& w);

// ---------------------------------------------------------------------------------------------
// Map-block cache: inside a transaction, node reads and name changes go to one bulk buffer per
// map block, written back at commit (dirty blocks only) or dropped at abort.

void vm_begin(engine::World& w);
void vm_commit(engine::World& w);
void vm_abort(engine::World& w);
bool vm_open(engine::World& w);
// Nothing for an "ignore" cell (outside the loaded or generated map).
std::optional<engine::Node> vm_get_node(engine::World& w, engine::Pos p);
void vm_swap_node(engine::World& w, engine::Pos p, std::string_view name);
void vm_swap_node(engine::World& w, engine::Pos p, engine::content_t id);
// In a transaction through the cache; else from the map, loading the block when needed.
std::optional<engine::Node> get_node_force(engine::World& w, engine::Pos p);
// Changes the name only (state byte and metadata kept).
void swap_node_force(engine::World& w, engine::Pos p, std::string_view name);
void swap_node_force(engine::World& w, engine::Pos p, engine::content_t id);

// Opens a transaction and aborts it when left without commit() (a walk that throws).
class Transaction {
 public:
  explicit Transaction(engine::World& w) : w_(w) { vm_begin(w_); }
  ~Transaction() {
    if (open_) vm_abort(w_);
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    if (open_) vm_commit(w_);
    open_ = false;
  }
  void abort() {
    if (open_) vm_abort(w_);
    open_ = false;
  }

 private:
  engine::World& w_;
  bool open_ = true;
};

// ---------------------------------------------------------------------------------------------
// Propagation

// Queue "receptor_on" / "receptor_off" for the position. With rules, the rules are its
// parameter and its overwrite key (an on and an off of one receptor replace each other before
// they run); without, `default` applies and both stay.
void receptor_on(engine::World& w, engine::Pos pos, std::optional<RuleList> rules = std::nullopt);
void receptor_off(engine::World& w, engine::Pos pos, std::optional<RuleList> rules = std::nullopt);

// The positions of on receptors and on conductors feeding the node (a position may repeat);
// empty when it is not powered. With a rule, through that input rule only.
std::vector<engine::Pos> is_powered(engine::World& w, engine::Pos pos,
                                    const std::optional<Rule>& rule = std::nullopt);
// A conductor on (off) for the link, or a receptor whose state is "on" ("off").
bool is_power_on(engine::World& w, engine::Pos pos, const std::optional<Link>& link = std::nullopt);
bool is_power_off(engine::World& w, engine::Pos pos,
                  const std::optional<Link>& link = std::nullopt);

// The walks: through off (on) conductors, queueing actions for the effectors reached.
// turnoff answers false, changing nothing, when it met an on receptor.
void turnon(engine::World& w, engine::Pos pos, const Link& link);
bool turnoff(engine::World& w, engine::Pos pos, const Link& link);

// The links of the receiver at sender + rule that point back at the sender.
std::vector<Link> rules_link_rule_all(engine::World& w, engine::Pos sender, const Rule& rule);
// For the sender at receiver + rule: each of its output rules pointing at the receiver, negated.
std::vector<Rule> rules_link_rule_all_inverted(engine::World& w, engine::Pos receiver,
                                               const Rule& rule);

// Queue the effector actions at priority 1 / depth; without a link, once per effector rule of
// the node at depth + 1. Keys: the link for activate and deactivate (they replace each other),
// ("change", link) for a change.
void activate(engine::World& w, engine::Pos pos, engine::Node node, const std::optional<Link>& link,
              int depth);
void deactivate(engine::World& w, engine::Pos pos, engine::Node node,
                const std::optional<Link>& link, int depth);
void changesignal(engine::World& w, engine::Pos pos, engine::Node node,
                  const std::optional<Link>& link, std::string_view new_state, int depth);

// ---------------------------------------------------------------------------------------------
// Place, dig and blast services, update hooks, overheating

// The global place and dig hooks: start or stop the signals of a node that appears or goes.
void on_placenode(engine::World& w, engine::Pos pos, engine::Node node);
void on_dignode(engine::World& w, engine::Pos pos, engine::Node old_node);
// Removes the node, runs the dig service for it and answers its drops (dug with no tool).
std::vector<engine::ItemStack> on_blastnode(engine::World& w, engine::Pos pos, double intensity);

using HookFn = std::function<void(engine::World&, engine::Pos, engine::Node)>;
// Enters the hook (replacing one of that name) and the queued function
// "autoconnect_hook_<name>", which takes the node as {name=, light=, state=}.
void register_autoconnect_hook(engine::Loader& l, std::string name, HookFn fn);
const std::map<std::string, HookFn, std::less<>>& autoconnect_hooks(engine::World& w);
void execute_autoconnect_hooks_now(engine::World& w, engine::Pos pos, engine::Node node);
void execute_autoconnect_hooks_queue(engine::World& w, engine::Pos pos, engine::Node node);

// Counts one activation; true (heat cleared, "Node overheats at (x,y,z)" logged) once the heat
// reaches overheat_max.
bool do_overheat(engine::World& w, engine::Pos pos);
void do_cooldown(engine::World& w, engine::Pos pos);
double get_heat(engine::World& w, engine::Pos pos);
struct NodeMove {
  engine::Pos oldpos, pos;
};
// Carries heat along with moved nodes.
void move_hot_nodes(engine::World& w, const std::vector<NodeMove>& moves);

}  // namespace ulvaric
