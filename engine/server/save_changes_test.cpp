// Every kind of change of a saved world reaches the database by itself, whatever path makes it,
// and a read changes nothing that is saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/inventory/metadata.h"
#include "engine/map/block.h"
#include "engine/map/map.h"
#include "engine/objects/entity.h"
#include "engine/server/abm.h"
#include "engine/server/client.h"
#include "engine/server/players.h"
#include "engine/server/server.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

const Pos kBox{2, 1, 2};     // a node with metadata and an inventory
const Pos kOther{5, 1, 5};   // read only
// A saved entity, in a block of its own: a block holding one is saved with every round.
const Vec3 kSpot{20.5, 1, 8.5};

// Remembers a label and saves it.
class Labelled : public Entity {
 public:
  void on_activate(std::string_view saved, double) override { label = std::string(saved); }
  // Returns what on_activate stored, so a label set between saves shows after reopening whether
  // the latest one was written.
  std::string on_save() override { return label; }
  std::string label;
};

// Lives in the world's package state, so a case can arm the action from outside and see when it
// has run.
struct FeedState {
  bool feed = false;  // the periodic action fills a slot once
};

PackageInfo box_package() {
  PackageInfo p;
  p.name = "box";
  p.load = [](Loader& l) {
    NodeDef d;
    // Gives a freshly placed box slots 0 to 3 in "main"; the cases below write to 0, 1 and 3.
    d.on_construction = [](World& w, Pos p) {
      NodeMeta* m = w.meta(p);
      m->set_string("infotext", "Box");
      m->inventory().set_size("main", 4);
    };
    l.register_node("box", d);
    EntityTypeDef e;
    e.factory = [] { return std::make_unique<Labelled>(); };
    l.register_entity("labelled", e);
    AbmDef a;
    a.nodenames = {"box:box"};
    a.interval = 1;
    a.chance = 1;
    a.action = [](World& w, Pos p, Node, int, int) {
      FeedState& s = w.package_state<FeedState>();
      // The action matches the box whenever it comes due, so without this flag it could change the
      // inventory in cases that test something else.
      if (!s.feed) return;
      s.feed = false;
      w.inventory(InvLocation::of_node(p))->set_stack("main", 3, ItemStack("test:dirt", 2));
    };
    l.register_abm(a);
  };
  return p;
}

// Both the first run and the reopening use this, so they share packages and settings. A failed
// start is reported without ending the test, since a fatal assertion can't be used in a function
// that returns a value.
std::unique_ptr<Server> open_world(const std::string& dir) {
  ServerConfig cfg;
  cfg.world_dir = dir;
  cfg.packages = {test::fixture_package(), box_package()};
  // Only the saves a case makes; few blocks around the player, all made in the step that
  // wants them (generation on worker threads would bring new blocks during the reads).
  cfg.settings = {
      {"autosave_interval", "1000"}, {"active_radius", "1"}, {"generator_threads", "0"}};
  cfg.mapgen = "void";
  cfg.seed = 3;
  auto s = std::make_unique<Server>(cfg);
  EXPECT_TRUE(s->start()) << s->load_error();
  return s;
}

// Dereferences the lookup directly, so the box must exist and its block be loaded.
Inventory& box_inventory(World& w) {
  return *w.inventory(InvLocation::of_node(kBox));
}

// Looks within 1 of where the entity was spawned and returns null when it is not live, so callers
// check before using it.
Labelled* labelled(World& w) {
  for (ObjectHandle h : w.objects_within(kSpot, 1))
    if (auto* e = h.entity_as<Labelled>()) return e;
  return nullptr;
}

std::string stack_at(Inventory& inv, const char* list, int i) {
  return inv.get_stack(list, i).to_string();
}

struct Case {
  const char* what;
  std::function<void(Server&)> change;  // after the world was saved
  std::function<void(World&)> expect;   // after it was opened again
};

std::vector<Case> cases() {
  return {
      {"node",
       [](Server& s) { ASSERT_TRUE(s.world().set_node(kBox + Pos{0, 1, 0}, "test:stone")); },
       [](World& w) { EXPECT_EQ(w.node_name(w.get_node(kBox + Pos{0, 1, 0})), "test:stone"); }},
      {"metadata field",
       [](Server& s) {
         s.world().meta(kBox)->set_string("owner", "ann");
         s.world().meta(kBox)->set_int("count", 7);
       },
       [](World& w) {
         EXPECT_EQ(w.find_meta(kBox)->get_string("owner"), "ann");
         EXPECT_EQ(w.find_meta(kBox)->get_int("count"), 7);
       }},
      {"stored window",
       [](Server& s) { s.world().meta(kBox)->set_string("formspec", "size[8,9]"); },
       [](World& w) { EXPECT_EQ(w.find_meta(kBox)->get_string("formspec"), "size[8,9]"); }},
      {"inventory list size",
       [](Server& s) { box_inventory(s.world()).set_size("fuel", 2); },
       [](World& w) { EXPECT_EQ(box_inventory(w).get_size("fuel"), 2); }},
      {"node inventory by a client move",
       [](Server& s) {
         // Slot 0 of the player holds the 5 dirt from set_up. Both ends are checked after
         // reopening, because saving just one side would lose the stack or double it.
         ActionResult r = Client(s.world(), "sam").move_item(
             {InvLocation::of_player("sam"), "main", 0}, {InvLocation::of_node(kBox), "main", 1});
         ASSERT_TRUE(r.ok) << r.message;
       },
       [](World& w) {
         EXPECT_EQ(stack_at(box_inventory(w), "main", 1), "test:dirt 5");
         EXPECT_EQ(stack_at(*w.inventory(InvLocation::of_player("sam")), "main", 0), "");
       }},
      {"node inventory by a periodic action",
       [](Server& s) {
         FeedState& f = s.world().package_state<FeedState>();
         f.feed = true;
         // Steps up to 40 times 0.1, about 4 seconds against an interval of 1, and stops as soon
         // as the action clears the flag.
         for (int i = 0; i < 40 && f.feed; ++i) s.step(0.1);
         ASSERT_FALSE(f.feed) << "the action did not run";
       },
       [](World& w) { EXPECT_EQ(stack_at(box_inventory(w), "main", 3), "test:dirt 2"); }},
      {"node inventory by a package",
       [](Server& s) {
         // The box is still empty here, so the stack lands in slot 0 and nothing is left over.
         ItemStack left = box_inventory(s.world()).add_item("main", ItemStack("test:stone", 3));
         ASSERT_TRUE(left.empty());
       },
       [](World& w) { EXPECT_EQ(stack_at(box_inventory(w), "main", 0), "test:stone 3"); }},
      {"node timer",
       [](Server& s) { s.world().timer_start(kBox, 500); },
       [](World& w) {
         EXPECT_TRUE(w.timer_started(kBox));
         EXPECT_EQ(w.timer_timeout(kBox), 500);
       }},
      {"saved object",
       [](Server& s) {
         ASSERT_NE(labelled(s.world()), nullptr);
         // Writes the field directly and tells the world nothing, so the save itself has to pick
         // up the new text through on_save.
         labelled(s.world())->label = "new";
       },
       [](World& w) {
         ASSERT_NE(labelled(w), nullptr);
         EXPECT_EQ(labelled(w)->label, "new");
       }},
  };
}

// A box with its inventory, a player next to it holding 5 dirt, and a saved entity.
void set_up(Server& s) {
  World& w = s.world();
  // The void generator supplies no ground, so both blocks are made by hand before anything is
  // placed. They differ: x = 2 lies in block 0 and x = 20.5 in block 1.
  for (Pos p : {kBox, round_to_node(kSpot)}) {
    w.impl().map->create_block(block_of(p), Node{CONTENT_AIR, 0, 0});
    ASSERT_TRUE(w.keep_loaded(p));
  }
  ASSERT_TRUE(w.set_node(kBox, "box:box"));
  ASSERT_TRUE(Client(w, "sam").join().ok);
  w.player("sam").set_pos(Vec3(kBox) + Vec3(0, 0, 1.5));
  w.inventory(InvLocation::of_player("sam"))->set_stack("main", 0, ItemStack("test:dirt", 5));
  // The text "old" is the starting label; finding it after the "saved object" case would mean a
  // stale save.
  ASSERT_TRUE(w.spawn_entity(kSpot, "box:labelled", "old").valid());
  s.step(0.05);
}

// What only looks: none of it may change anything that is saved.
void read_everything(Server& s) {
  World& w = s.world();
  w.get_node(kBox);
  ASSERT_NE(w.find_meta(kBox), nullptr);
  w.find_meta(kBox)->get_string("infotext");
  // Creating this empty metadata must not mark the block either.
  w.meta(kOther)->get_string("owner");  // makes empty metadata
  Inventory& box = box_inventory(w);
  box.get_stack("main", 0);
  box.get_list("main");
  box.is_empty("main");
  box.room_for_item("main", ItemStack("test:dirt", 1));
  box.contains_item("main", ItemStack("test:dirt", 1));
  w.inventory(InvLocation::of_node(kOther))->get_size("main");
  w.timer_started(kBox);
  w.find_nodes_in_area(kBox - Pos{3, 3, 3}, kBox + Pos{3, 3, 3}, {"box:box"});
  labelled(w);
  // Five steps of 0.05 let the world's own step work run too, far short of the autosave interval
  // of 1000.
  for (int i = 0; i < 5; ++i) s.step(0.05);
}

// Runs each case in a fresh world, once ending in a clean quit and once in a simulated crash. The
// order matters: set up, save, read, check that no block is marked, make the change, then reopen
// and look for it.
TEST(SaveChanges, EveryChangeIsSavedWhateverMakesItAndReadsAreNot) {
  for (const Case& c : cases())
    for (bool quit : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (quit ? ", then quit" : ", then saved and crashed"));
      const std::string dir = test::unique_temp_dir("save-changes");
      const std::string crashed = dir + "-crashed";
      {
        auto s = open_world(dir);
        // A fatal assertion inside a helper only returns from that helper; this wrapper stops the
        // test as well.
        ASSERT_NO_FATAL_FAILURE(set_up(*s));
        World& w = s->world();
        // Writes the starting state and clears the marks set_up left, so a mark found below comes
        // from the reads or the steps among them.
        ASSERT_TRUE(w.save());
        ASSERT_NO_FATAL_FAILURE(read_everything(*s));
        w.map().for_each_block(
            [](MapBlock& b) { EXPECT_FALSE(b.is_modified()) << "a read marked " << pos_to_string(b.pos()); });
        ASSERT_NO_FATAL_FAILURE(c.change(*s));
        if (quit) {
          ASSERT_TRUE(Client(w, "sam").leave().ok);
          ASSERT_TRUE(s->shutdown());
        } else {
          // Copied while the server still runs, so anything written as it closes goes to the
          // original folder and can't hide a change this save missed.
          ASSERT_TRUE(w.save());
          test::copy_world_as_crashed(dir, crashed);
        }
      }
      {
        // The first server is gone by now, its scope having ended, so the folder is not open
        // twice.
        auto s = open_world(quit ? dir : crashed);
        World& w = s->world();
        ASSERT_TRUE(w.keep_loaded(kBox));
        ASSERT_TRUE(w.keep_loaded(round_to_node(kSpot)));
        // Joining brings back the player's inventory, which the client move case inspects.
        ASSERT_TRUE(Client(w, "sam").join().ok);
        s->step(0.05);  // the saved entity comes back
        // A fatal failure in here ends just the lambda, so the folders are still removed and later
        // cases still run.
        c.expect(w);
      }
      std::error_code ec;
      // The error code form doesn't throw for file system errors, and a missing folder, as the
      // crashed one is after a quit, is no error.
      fs::remove_all(dir, ec);
      fs::remove_all(crashed, ec);
    }
}

}  // namespace
}  // namespace engine
