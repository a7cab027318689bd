/*
 * Checks the skin list and the chooser page through a test world that loads lirrow, gannock and
 * jorvale. The chooser test builds the page with gannock, submits its fields as the client would
 * and reads the outcome from the map that jorvale::skins returns.
 */
#include "mods/jorvale/jorvale.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/testing/fixture.h"
#include "engine/testing/form.h"
#include "mods/gannock/gannock.h"
#include "mods/lirrow/lirrow.h"

namespace {

engine::test::TestWorldOptions options() {
  engine::test::TestWorldOptions o;
  o.packages = {{"lirrow", lirrow::load, {}, {}, "mods/lirrow"},
                {"gannock", gannock::load, {"lirrow"}, {}, "mods/gannock"},
                {"jorvale", jorvale::load, {}, {"gannock"}, "mods/jorvale"}};
  return o;
}

TEST(Skins, ListTypesAndFolder) {
  engine::test::TestWorld tw(options());
  engine::World& w = tw.w();
  ASSERT_FALSE(jorvale::list(w).empty());
  EXPECT_EQ(jorvale::list(w).front(), "character");
  EXPECT_EQ(jorvale::get_type(w, "character"), jorvale::type.MODEL);
  // An unknown name gives 0, which is how a caller tells it from a listed skin.
  EXPECT_EQ(jorvale::get_type(w, "nobody"), 0);
  EXPECT_FALSE(jorvale::modpath(w).empty());
}

TEST(Skins, TheChooserPageSetsTheChoice) {
  engine::test::TestWorld tw(options());
  engine::World& w = tw.w();
  tw.add_player("sam");
  const std::string form = gannock::get_formspec(w, "sam", "skins");
  const auto elems = engine::test::parse_form(form);
  EXPECT_NE(engine::test::find_form_element(elems, "button", 2, "skins_set_1"), nullptr);
  // An index that is not in the list, or not a whole number, chooses nothing.
  for (const char* bad : {"skins_set_0", "skins_set_99", "skins_set_1.5", "skins_set_x"}) {
    tw.client("sam").submit_window("", {{bad, "1"}});
    // Looked up with count, because [] would itself add an entry for sam.
    EXPECT_EQ(jorvale::skins(w).count("sam"), 0u) << bad;
  }
  tw.client("sam").submit_window("", {{"skins_set_1", "1"}});
  EXPECT_EQ(jorvale::skins(w)["sam"], "character");
  // Another window is not the chooser.
  jorvale::skins(w).clear();
  // The map was cleared just above, so a count of 0 shows that the same button, sent from a window
  // named "other", added nothing.
  w.show_window("sam", "other", "size[1,1]");
  tw.client("sam").submit_window("other", {{"skins_set_1", "1"}});
  EXPECT_EQ(jorvale::skins(w).count("sam"), 0u);
}

}  // namespace
