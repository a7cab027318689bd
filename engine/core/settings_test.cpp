/*
 * Checks how Settings parses text, layers its values, answers typed reads, warns and writes back.
 * The parsing tests work on text in memory, while those that touch files use a fixture that gives
 * them a directory of their own. The table-driven tests build a fresh Settings for each row, since
 * a value or a remembered warning from the row before could change the result. Warnings are caught
 * by a sink that appends to a local vector.
 */
#include "engine/core/settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "engine/core/worldfile.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

class SettingsFile : public ::testing::Test {
 protected:
  // The process id and the test's name in the path keep test processes running at the same time,
  // and the tests inside one, out of each other's files.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("settings_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST(Settings, ParsesTheFileForm) {
  Settings s;
  // The text mixes the forms load_text tells apart: a repeated key, spaces around key and value,
  // an empty value, a second '=' inside a value, a line with no '=', a multi-line value and a
  // "\r\n" ending.
  s.load_text(
      "# a comment\n"
      "\n"
      "name = value with spaces  \n"
      "  spaced   =   x  \n"
      "empty =\n"
      "equals = a=b\n"
      "not a setting line\n"
      "text = \"\"\"\n"
      "line one\n"
      "  line two\n"
      "\"\"\"\n"
      "after = 1\r\n"
      "name = second wins\n");
  EXPECT_EQ(s.get("name"), "second wins");
  EXPECT_EQ(s.get("spaced"), "x");
  EXPECT_EQ(s.get("empty"), "");
  EXPECT_EQ(s.get("equals"), "a=b");
  EXPECT_EQ(s.get("text"), "line one\n  line two");
  EXPECT_EQ(s.get("after"), "1");
  EXPECT_EQ(s.get("not a setting line"), std::nullopt);
  EXPECT_EQ(s.names(),
            (std::vector<std::string>{"after", "empty", "equals", "name", "spaced", "text"}));
}

TEST(Settings, UnclosedMultiLineRunsToTheEnd) {
  Settings s;
  s.load_text("a = \"\"\"\nx\ny = 2\n");
  // The text's last newline is not part of the value: load_text drops the empty piece after it
  // before it collects the body.
  EXPECT_EQ(s.get("a"), "x\ny = 2");
  EXPECT_EQ(s.get("y"), std::nullopt);
}

TEST(Settings, OverridesDefaultsAndRemoval) {
  Settings s;
  EXPECT_EQ(s.get("time_speed"), "72");  // engine default
  EXPECT_FALSE(s.is_set("time_speed"));
  EXPECT_EQ(s.get("item_entity_ttl"), std::nullopt);  // a package's: no default
  s.load_text("time_speed = 10\n");
  EXPECT_EQ(s.get_number("time_speed"), 10.0);
  s.set_override("time_speed", "5");
  EXPECT_EQ(s.get_number("time_speed"), 5.0);
  // Loading writes to values_ and leaves overrides_ alone, so 11 is stored but 5 is still read.
  s.load_text("time_speed = 11\n");
  EXPECT_EQ(s.get_number("time_speed"), 5.0);  // the command line still wins
  s.set("time_speed", "20");                   // an explicit change is seen
  EXPECT_EQ(s.get_number("time_speed"), 20.0);
  s.remove("time_speed");
  EXPECT_EQ(s.get("time_speed"), "72");
}

TEST(Settings, TypedReads) {
  struct Case {
    const char* value;
    std::optional<bool> b;
    std::optional<double> n;
    std::optional<int64_t> i;
  };
  // The key k is not an engine setting, so a bad value shows as nullopt and no default hides it. "
  // 7 " is stored with its spaces and trimmed on reading; 1e19 is a valid double but lies above
  // 2^63, about 9.22e18, so get_int refuses it.
  const Case cases[] = {
      {"true", true, std::nullopt, std::nullopt},
      {"Yes", true, std::nullopt, std::nullopt},
      {"on", true, std::nullopt, std::nullopt},
      {"1", true, 1.0, 1},
      {"FALSE", false, std::nullopt, std::nullopt},
      {"no", false, std::nullopt, std::nullopt},
      {"off", false, std::nullopt, std::nullopt},
      {"0", false, 0.0, 0},
      {"2", std::nullopt, 2.0, 2},
      {"-3.5", std::nullopt, -3.5, std::nullopt},
      {" 7 ", std::nullopt, 7.0, 7},
      {"1e3", std::nullopt, 1000.0, 1000},
      {"inf", std::nullopt, std::nullopt, std::nullopt},
      {"nan", std::nullopt, std::nullopt, std::nullopt},
      {"1e999", std::nullopt, std::nullopt, std::nullopt},
      {"1e19", std::nullopt, 1e19, std::nullopt},
      {"maybe", std::nullopt, std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    Settings s;
    s.set("k", c.value);
    EXPECT_EQ(s.get_bool("k"), c.b) << c.value;
    EXPECT_EQ(s.get_number("k"), c.n) << c.value;
    EXPECT_EQ(s.get_int("k"), c.i) << c.value;
  }
  Settings s;
  EXPECT_EQ(s.get_bool("enable_damage"), true);
  EXPECT_EQ(s.get_bool("creative_mode"), false);
  EXPECT_EQ(s.get_bool("enable_tnt"), std::nullopt);
  EXPECT_EQ(s.get_int("active_radius"), 3);
  EXPECT_EQ(s.get_number("dedicated_server_step"), 0.05);
}

// A bad value of an engine setting reads as its default, with one warning naming the key.
TEST(Settings, BadEngineValuesReadAsTheDefaultWithOneWarning) {
  struct Case {
    const char* key;
    const char* value;
    std::optional<bool> b;    // get_bool
    std::optional<double> n;  // get_number
    bool warns;
  };
  // Some rows sit on both sides of a limit: active_radius takes 16 and refuses 17, which reads as
  // 3. Both reads are checked whatever the setting's type, so "0" for time_speed is false as a
  // boolean and 0 as a number, with no warning.
  const Case cases[] = {
      {"creative_mode", "banana", false, std::nullopt, true},
      {"enable_damage", "maybe", true, std::nullopt, true},
      {"enable_damage", "off", false, std::nullopt, false},
      {"time_speed", "1e300", std::nullopt, 72.0, true},
      {"time_speed", "1e30", std::nullopt, 72.0, true},
      {"time_speed", "-1", std::nullopt, 72.0, true},
      {"time_speed", "nan", std::nullopt, 72.0, true},
      {"time_speed", "fast", std::nullopt, 72.0, true},
      {"time_speed", "1000000", std::nullopt, 1e6, false},
      {"time_speed", "0", false, 0.0, false},
      {"active_radius", "2.5", std::nullopt, 3.0, true},
      {"active_radius", "17", std::nullopt, 3.0, true},
      {"active_radius", "16", std::nullopt, 16.0, false},
      {"chunksize", "0", false, 5.0, true},
      {"water_level", "-30001", std::nullopt, 1.0, true},
      {"dedicated_server_step", "0", false, 0.05, true},
      {"dedicated_server_step", "10", std::nullopt, 10.0, false},
      // A package's setting has no default: malformed stays unset, silently.
      {"enable_tnt", "maybe", std::nullopt, std::nullopt, false},
      {"item_entity_ttl", "1e300", std::nullopt, 1e300, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    std::vector<std::string> warnings;
    Settings s;
    s.set_warning_sink([&](const std::string& line) { warnings.push_back(line); });
    s.set(c.key, c.value);
    const EngineSetting* e = engine_setting(c.key);
    // Of the two reads only the one matching the setting's type can warn, and no value changes
    // inside the loop, so six reads give at most one line.
    for (int i = 0; i < 3; ++i) {  // read again and again: still one warning
      EXPECT_EQ(s.get_bool(c.key), c.b);
      EXPECT_EQ(s.get_number(c.key), c.n);
    }
    // e is null for the package keys. The rows with a whole-number setting all give n, so it can
    // be dereferenced here.
    if (e && e->type == SettingType::whole) {
      EXPECT_EQ(s.get_int(c.key), int64_t(*c.n));
    }
    // A fatal check, because warnings[0] below needs the line to exist.
    ASSERT_EQ(warnings.size(), c.warns ? 1u : 0u);
    if (c.warns) {
      EXPECT_NE(warnings[0].find(c.key), std::string::npos) << warnings[0];
      EXPECT_NE(warnings[0].find(std::string("the default ") + std::string(e->value)),
                std::string::npos)
          << warnings[0];
    }
  }
}

TEST(Settings, ANewBadValueWarnsAgain) {
  std::vector<std::string> warnings;
  Settings s;
  s.set_warning_sink([&](const std::string& line) { warnings.push_back(line); });
  // 1e30 warns on the first read only. set_override then forgets that warning, so 1e300 brings a
  // second line, and 10 is in range and adds none: two in all.
  s.load_text("time_speed = 1e30\n");
  EXPECT_EQ(s.get_number("time_speed"), 72.0);
  EXPECT_EQ(s.get_number("time_speed"), 72.0);
  s.set_override("time_speed", "1e300");  // the command line brings another bad value
  EXPECT_EQ(s.get_number("time_speed"), 72.0);
  s.set("time_speed", "10");
  EXPECT_EQ(s.get_number("time_speed"), 10.0);
  EXPECT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[1].find("\"1e300\" is outside 0 to 1000000"), std::string::npos)
      << warnings[1];
}

TEST(Settings, RefusesKeysAndValuesThatCouldNotBeWrittenBack) {
  Settings s;
  // None of these would come back as the same key after a write: "#hash" would read as a comment
  // and " lead" would lose its space.
  for (const char* key : {"", " lead", "trail ", "#hash", "a=b", "two\nlines", "cr\r"}) {
    EXPECT_FALSE(s.set(key, "v")) << key;
    EXPECT_FALSE(s.set_override(key, "v")) << key;
  }
  EXPECT_FALSE(s.set("k", "a\n\"\"\"\nb"));
  // The length 3 is given because a string built from the bare literal would end at the NUL and
  // pass as "a".
  EXPECT_FALSE(s.set("k", std::string("a\0b", 3)));
  EXPECT_TRUE(s.names().empty());
  EXPECT_TRUE(s.set("ok.key-1", "multi\nline"));
}

TEST(Settings, EngineDefaultsTable) {
  auto defaults = engine_defaults();
  EXPECT_FALSE(defaults.empty());
  Settings s;
  for (const auto& [key, value] : defaults) {
    EXPECT_TRUE(has_engine_default(key));
    EXPECT_EQ(s.get(key), value);
  }
  EXPECT_FALSE(has_engine_default("enable_tnt"));
  // Every default reads back through its own type, inside its own range.
  for (const EngineSetting& e : engine_settings()) {
    SCOPED_TRACE(e.key);
    if (e.type == SettingType::boolean) {
      EXPECT_TRUE(s.get_bool(e.key).has_value());
    }
    if (e.type == SettingType::number || e.type == SettingType::whole) {
      auto n = s.get_number(e.key);
      ASSERT_TRUE(n.has_value());
      // get_number answers the table's value even if that lies outside its own range, so these two
      // comparisons are what catch a bad entry.
      EXPECT_LE(e.min, *n);
      EXPECT_LE(*n, e.max);
    }
  }
  EXPECT_EQ(s.get("map_generator"), "v7");
  EXPECT_EQ(s.get("default_privs"), "interact, shout");
}

TEST_F(SettingsFile, WriteKeepsCommentsOrderAndUnknownKeys) {
  std::string p = path("world.conf");
  ASSERT_TRUE(write_file_atomic(p,
                                "# world settings\n"
                                "zeta = 1\n"
                                "\n"
                                "mod.unknown = keep me\n"
                                "gone = x\n"));
  Settings s;
  ASSERT_TRUE(s.load(p));
  // zeta keeps its place with the new value, and gone loses its line. alpha, padded and text are
  // not in the loaded text, so they follow it in sorted order whatever the order of these calls.
  s.set("zeta", "2");
  s.remove("gone");
  s.set("alpha", "new");
  s.set("text", "two\nlines");
  s.set("padded", "  spaces ");
  s.set_override("cli_only", "1");
  ASSERT_TRUE(s.write(p));
  EXPECT_EQ(read_file(p),
            "# world settings\n"
            "zeta = 2\n"
            "\n"
            "mod.unknown = keep me\n"
            "alpha = new\n"
            "padded = \"\"\"\n  spaces \n\"\"\"\n"
            "text = \"\"\"\ntwo\nlines\n\"\"\"\n");
  // Reading the file back shows that the multi-line form keeps the outer spaces of padded and the
  // line break in text.
  Settings again;
  ASSERT_TRUE(again.load(p));
  for (const char* key : {"zeta", "mod.unknown", "alpha", "text", "padded"}) {
    EXPECT_EQ(again.get(key), s.get(key)) << key;
  }
  EXPECT_EQ(again.get("gone"), std::nullopt);
  EXPECT_EQ(again.get("cli_only"), std::nullopt);
}

TEST_F(SettingsFile, MissingFileChangesNothing) {
  Settings s;
  s.set("a", "1");
  EXPECT_FALSE(s.load(path("absent.conf")));
  EXPECT_EQ(s.get("a"), "1");
  // The folders in this path were not created, so the write fails and its false must come through.
  EXPECT_FALSE(s.write(path("no/such/dir/x.conf")));
}

}  // namespace
}  // namespace engine
