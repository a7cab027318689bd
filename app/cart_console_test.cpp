// Carts tried through the console as a new player would on a fresh flat world: rails with two
// powered rails, a detector rail and a pressure plate, a cart pushed along them, ridden back
// and picked up.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "app/game_console_test_util.h"
#include "app/world_setup.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/testing/fixture.h"
#include "mods/game.h"

namespace app {
namespace {

class CartConsole : public ::testing::Test, public test::GameConsole {
 protected:
  CartConsole() : GameConsole(Settings{{"time_speed", "0"}, {"active_radius", "1"}}) {}
  // The x coordinate of the object in the answer of "objects".
  static std::optional<double> x_of(const std::string& objects, const std::string& ref) {
    // The searched text after ref is 15 characters long, up to and including the bracket, so the
    // cut starts at the x: "#7 trambol:cart (2.50,9.00,0.00)" gives 2.5. The space after ref keeps
    // #1 from matching #12. No match means that the cart is gone, which the end of the test relies
    // on.
    const size_t at = objects.find(ref + " trambol:cart (");
    if (at == std::string::npos) return std::nullopt;
    return engine::parse_number(engine::split(objects.substr(at + ref.size() + 15), ',').front());
  }
};

TEST_F(CartConsole, PushedAlongPoweredRailsRiddenBackAndPickedUp) {
  ASSERT_TRUE(started) << tw.server().load_error();
  expect("join sam", "ok sam joined");
  // Plain rails go on 1 to 14 except 6, 9 and 10, which stay free for the powered and detector
  // rails placed by hand below.
  for (int x = 1; x <= 14; ++x)
    if (x != 6 && x != 9 && x != 10)
      expect("setnode " + std::to_string(x) + ",9,0 grundel:rail", "ok grundel:rail");
  // The order of giving fixes the slots used later: powered rails 1, detector 2, plate 3, cart 4,
  // cobble 5.
  for (const char* item :
       {"trambol:powerrail 2", "quibbet:detectorrail",
        "ulvarics_pressureplates:pressure_plate_stone_off", "trambol:cart", "grundel:cobble"})
    expect(std::string("give ") + item, "ok gave sam");
  expect("teleport 8,9,2", "ok");
  expect("wield 1", "ok wielding trambol:powerrail");
  expect("place 6,8,0 +y", "ok placed trambol:powerrail at (6,9,0)");
  expect("place 10,8,0 +y", "ok placed trambol:powerrail at (10,9,0)");
  expect("wield 2", "ok wielding quibbet:detectorrail");
  expect("place 9,8,0 +y", "ok placed quibbet:detectorrail at (9,9,0)");
  expect("wield 3", "ok wielding ulvarics_pressureplates:pressure_plate_stone_off");
  expect("place 6,8,1 +y", "ok placed ulvarics_pressureplates:pressure_plate_stone_off");
  expect("teleport 6,9,1", "ok");
  // The cobble from slot 5 lands on the plate beside the rail at 6 and powers it. The rail at 10
  // has nothing to power it yet and stays at 0.
  expect("drop main 5 1", "ok dropped 1");
  expect("step 100", "ok");
  expect("meta 6,9,0 cart_acceleration", "ok cart_acceleration=0.5");
  expect("meta 10,9,0 cart_acceleration", "ok cart_acceleration=0");

  expect("teleport 2,9,1", "ok");
  expect("wield 4", "ok wielding trambol:cart");
  const std::string placed = run("place 2,9,0 +y");
  // The searched text is 20 characters long, so the new entity's number starts at at + 20 and ends
  // at the next space.
  const size_t at = placed.find("added trambol:cart #");
  ASSERT_NE(at, std::string::npos) << placed;
  const std::string ref = "#" + engine::split(placed.substr(at + 20), ' ').front();
  const std::string listed = run("objects 2,9,0 1");
  EXPECT_NE(listed.find(ref + " trambol:cart (2.00,9.00,0.00)"), std::string::npos) << listed;

  expect("look 270 0", "ok");
  expect("punch " + ref, "ok");
  std::vector<double> xs;
  bool detector_on = false;
  for (int i = 0; i < 40; ++i) {
    expect("step 2", "ok");
    const std::optional<double> x = x_of(run("objects 8,9,0 10"), ref);
    ASSERT_TRUE(x);
    xs.push_back(*x);
    // The detector may be on in just a few of the 40 rounds, so one sighting is kept.
    detector_on |= engine::starts_with(run("node 9,9,0"), "ok quibbet:detectorrail_on");
  }
  EXPECT_TRUE(detector_on);
  EXPECT_EQ(xs.back(), 14) << "it stops at the end of the track";
  // Faster per step past the powered rails than before them.
  auto gain = [&](double from) {
    // Takes the first sample at or past from and returns the distance covered in the following
    // round of two steps. A cart that never got that far gives 0, which fails the speed checks.
    for (size_t i = 1; i < xs.size(); ++i)
      if (xs[i - 1] >= from) return xs[i] - xs[i - 1];
    return 0.0;
  };
  EXPECT_GT(gain(6.5), gain(3));
  EXPECT_GT(gain(10.5), gain(8));

  expect("teleport 14,9,1", "ok");
  expect("rightclick " + ref, "ok");
  const std::string status = run("status sam");
  EXPECT_NE(status.find("attached to " + ref), std::string::npos) << status;
  expect("look 90 0", "ok");
  expect("punch " + ref, "ok");
  expect("step 20", "ok");
  const std::optional<double> back = x_of(run("objects 8,9,0 10"), ref);
  ASSERT_TRUE(back);
  EXPECT_LT(*back, 13);
  expect("controls sneak", "ok");
  expect("punch " + ref, "ok");
  EXPECT_FALSE(x_of(run("objects 8,9,0 10"), ref)) << "the cart is gone";
  // Slot 1 has been empty since both powered rails were placed, so the cart lands there.
  expect("inv player main", "ok main: 1=trambol:cart");
  EXPECT_NE(run("status sam").find("not attached"), std::string::npos);
}

}  // namespace
}  // namespace app
