/*
 * Checks the load order against a table of small package graphs, and the folder lookup against
 * real folders in a temporary directory. Each table row is turned into package records, ordered,
 * and compared with either an expected order or words expected in the error. The lookup test gives
 * two roots the same folder, so the order of the roots decides the answer.
 */
#include "engine/server/packages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/testing/fixture.h"

namespace engine {
namespace {

// Holds just what the ordering depends on. The empty defaults let a row write {"c"} for a package
// without dependencies.
struct Pkg {
  std::string name;
  std::vector<std::string> deps{}, opt{};
};

std::vector<PackageInfo> make(const std::vector<Pkg>& ps) {
  std::vector<PackageInfo> out;
  for (auto& p : ps) out.push_back({p.name, nullptr, p.deps, p.opt, ""});
  return out;
}

// A row with empty error_mentions must succeed and match order; otherwise it must fail and leave
// no order.
struct OrderCase {
  const char* what;
  std::vector<Pkg> pkgs;
  std::vector<std::string> order;           // expected order when good
  std::vector<std::string> error_mentions;  // expected words in the error otherwise
};

TEST(PackageOrder, Cases) {
  const std::vector<OrderCase> cases = {
      {"no dependencies keep list order", {{"c"}, {"a"}, {"b"}}, {"c", "a", "b"}, {}},
      {"hard dependency loads first", {{"a", {"b"}}, {"b"}}, {"b", "a"}, {}},
      {"chain", {{"a", {"b"}}, {"b", {"c"}}, {"c"}}, {"c", "b", "a"}, {}},
      {"optional dependency present loads first", {{"a", {}, {"b"}}, {"b"}}, {"b", "a"}, {}},
      {"optional dependency missing is fine", {{"a", {}, {"zz"}}, {"b"}}, {"a", "b"}, {}},
      {"ties keep list order after a dependency",
       {{"x", {"base"}}, {"y"}, {"base"}},
       {"y", "base", "x"},
       {}},
      {"diamond",
       {{"top", {"l", "r"}}, {"r", {"base"}}, {"l", {"base"}}, {"base"}},
       {"base", "r", "l", "top"},
       {}},
      {"missing hard dependency names both", {{"a", {"gone"}}}, {}, {"'a'", "'gone'", "missing"}},
      {"two-package cycle", {{"a", {"b"}}, {"b", {"a"}}}, {}, {"cycle", "a", "b"}},
      {"cycle through an optional dependency", {{"a", {}, {"b"}}, {"b", {"a"}}}, {}, {"cycle"}},
      {"self dependency", {{"a", {"a"}}}, {}, {"cycle", "a -> a"}},
      {"duplicate name", {{"a"}, {"a"}}, {}, {"twice"}},
      {"empty name", {{""}}, {}, {"without a name"}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Kept in a variable because the result holds pointers into this list.
    auto list = make(c.pkgs);
    PackageOrder o = order_packages(list);
    if (c.error_mentions.empty()) {
      // A failure here ends the whole test, so the rows after it are not run.
      ASSERT_TRUE(o.ok()) << o.error;
      std::vector<std::string> names;
      for (auto* p : o.order) names.push_back(p->name);
      EXPECT_EQ(names, c.order);
    } else {
      EXPECT_FALSE(o.ok());
      EXPECT_TRUE(o.order.empty());
      // Each word may stand anywhere in the error, so the wording can change as long as these
      // parts stay.
      for (auto& m : c.error_mentions) EXPECT_NE(o.error.find(m), std::string::npos) << o.error;
    }
  }
}

TEST(PackageDir, FindsFirstRootHoldingTheFolderAndRefusesEscapes) {
  namespace fs = std::filesystem;
  fs::path base = test::unique_temp_dir("pkgdir");
  fs::create_directories(base / "one");
  fs::create_directories(base / "two" / "mods" / "pk");
  fs::create_directories(base / "three" / "mods" / "pk");
  // The first root exists but lacks the folder, so the search has to go on; "two" must then win
  // over "three".
  std::vector<std::string> roots = {(base / "one").string(), (base / "two").string(),
                                    (base / "three").string()};
  EXPECT_EQ(fs::path(find_package_dir(roots, "mods/pk")), base / "two" / "mods" / "pk");
  EXPECT_EQ(find_package_dir(roots, "mods/none"), "");
  EXPECT_EQ(find_package_dir(roots, ""), "");
  // Seen from the first root this folder does exist, so the empty answer comes from refusing "..".
  EXPECT_EQ(find_package_dir(roots, "../two/mods/pk"), "");
  // The absolute path also names an existing folder, which a plain join with a root would have
  // found.
  EXPECT_EQ(find_package_dir(roots, (base / "two").string()), "");
  // A plain file is not a package folder.
  std::ofstream(base / "one" / "file") << "x";
  EXPECT_EQ(find_package_dir(roots, "file"), "");
  fs::remove_all(base);
}

}  // namespace
}  // namespace engine
