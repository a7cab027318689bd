/*
 * Tests the storage through its public functions and through the files it leaves in the world
 * folder. Each test builds a Store, which owns a test world with only the lirrow package, and
 * often writes a file before the first get, because get reads the file only while the id is not in
 * memory. Saves are started directly, by a player leaving or by a server shutdown. Log capture has
 * to begin before the call whose message is checked.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/value.h"
#include "engine/testing/fixture.h"
#include "mods/lirrow/lirrow.h"

namespace {

namespace fs = std::filesystem;
using engine::Value;

engine::PackageInfo package() {
  return {"lirrow", lirrow::load, {}, {}, "mods/lirrow"};
}

struct Store {
  engine::test::TestWorld tw{{.packages = {package()}}};
  engine::World& w() { return tw.w(); }
  fs::path file(const std::string& id) { return fs::path(tw.dir()) / "lirrow" / id; }
  std::string read(const std::string& id) {
    // Binary, so that line ends and other bytes are compared exactly as they are on disk.
    std::ifstream in(file(id), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write(const std::string& id, const std::string& text) {
    fs::create_directories(file(id).parent_path());
    std::ofstream(file(id), std::ios::binary) << text;
  }
  // A failed ASSERT returns from this helper only; the calling test goes on after it.
  void leave(const std::string& name) { ASSERT_TRUE(tw.client(name).leave().ok); }
  bool in_memory(const std::string& id) { return lirrow::state(w()).data.count(id) > 0; }
};

TEST(PlayerData, GetWithoutFileKeepsEmptyTableAndLeaveWritesNothing) {
  Store s;
  s.tw.add_player("sam");
  Value& wp = lirrow::get(s.w(), "sam", {"waypoints"});
  EXPECT_TRUE(wp.is_table());
  EXPECT_EQ(wp.count(), 0u);
  Value expected = Value::table();
  expected["waypoints"] = Value::table();
  EXPECT_EQ(lirrow::state(s.w()).data.at("sam"), expected);
  // Without keys get returns the container itself, so the table made by the first call is found
  // under its key.
  EXPECT_TRUE(lirrow::get(s.w(), "sam")["waypoints"].is_table());
  s.leave("sam");
  EXPECT_FALSE(fs::exists(s.file("sam")));
  EXPECT_FALSE(s.in_memory("sam"));
}

TEST(PlayerData, EmptiedContainerLeavesOlderFileUntouched) {
  Store s;
  // Written before the first get, which is the call that reads it.
  s.write("sam", "return {a = {x = 1}}");
  s.tw.add_player("sam");
  Value& a = lirrow::get(s.w(), "sam", {"a"});
  EXPECT_EQ(a["x"].as_number(), 1);
  // The container is now {a = {}}, which has no data, so leaving writes nothing and the old text
  // stays, x included.
  a.erase("x");
  s.leave("sam");
  EXPECT_EQ(s.read("sam"), "return {a = {x = 1}}");
}

TEST(PlayerData, LeaveThenJoinReadsTheSameValues) {
  Store s;
  s.tw.add_player("sam");
  Value& wp = lirrow::get(s.w(), "sam", {"waypoints", "1"});
  wp["name"] = "Mine";
  wp["active"] = true;
  // One entry with data is enough for the whole container to be written, the empty table with it.
  lirrow::get(s.w(), "sam", {"empty"});  // one empty key beside one with data
  s.leave("sam");
  ASSERT_TRUE(fs::exists(s.file("sam")));
  EXPECT_FALSE(s.in_memory("sam"));
  s.tw.add_player("sam");
  Value& back = lirrow::get(s.w(), "sam");
  EXPECT_EQ(back["waypoints"]["1"]["name"].as_string(), "Mine");
  EXPECT_TRUE(back["waypoints"]["1"]["active"].as_bool());
  EXPECT_TRUE(back["empty"].is_table());
}

TEST(PlayerData, RoundTripOfAwkwardContent) {
  Store s;
  Value& t = lirrow::get(s.w(), "sam", {"k"});
  std::string high;
  // Bytes 128 to 255 in a row are not valid UTF-8, so this shows that strings are kept as plain
  // bytes.
  for (int c = 128; c < 256; ++c) high += char(c);
  t["quotes"] = "say \"hi\" 'there'";
  t["brackets"] = "a]]b]=]c[[";
  t["lines"] = "one\ntwo\r\nthree";
  t["high"] = high;
  // The length is given because a conversion from the bare literal would stop at the zero byte and
  // keep only "a".
  t["nul"] = std::string("a\0b", 3);
  t.set(Value(1), "first");
  t.set(Value(7), 3.25);
  t.set(Value(-2), true);
  t["nested"]["deeper"]["deepest"] = 1e300;
  // t refers into the storage, which is cleared below, so the comparison needs a copy of its own.
  const Value before = t.deep_copy();
  ASSERT_TRUE(lirrow::save(s.w(), "sam"));
  // With memory emptied, what load_container returns can only come from the file.
  lirrow::state(s.w()).data.clear();
  Value* loaded = lirrow::load_container(s.w(), "sam");
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ((*loaded)["k"], before);
}

TEST(PlayerData, IdsThatAreNotNamesTouchNoFile) {
  // The last id has 21 bytes, one more than a name may have; the others are empty or hold a
  // character that names do not allow.
  for (const char* id : {"", ".", "..", "a/b", "a\\b", "../x", "a b", "twentyonecharacters_x"}) {
    SCOPED_TRACE(id);
    Store s;
    lirrow::get(s.w(), id, {"k"})["v"] = 1;
    EXPECT_FALSE(lirrow::save(s.w(), id));
    EXPECT_FALSE(lirrow::finish(s.w(), id));  // it has no other copy: it stays
    EXPECT_EQ(lirrow::get(s.w(), id, {"k"})["v"].as_number(), 1);
    EXPECT_EQ(lirrow::load_container(s.w(), id), nullptr);
    EXPECT_FALSE(fs::exists(fs::path(s.tw.dir()) / "lirrow"));
    // "../x" taken from the lirrow folder would end up here, directly in the world folder.
    EXPECT_FALSE(fs::exists(fs::path(s.tw.dir()) / "x"));
  }
}

TEST(PlayerData, UnreadableFileIsKeptAsBad) {
  const std::vector<std::string> bad = {
      "return {a = ",                                                  // cut short
      "os.execute('rm -rf /')",                                        // code, not data
      "return 5",                                                      // not a table
      "return " + std::string(70, '{') + std::string(70, '}'),         // too deep
      "return {\"" + std::string(lirrow::kMaxFileBytes, 'x') + "\"}",  // too large
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE(text.substr(0, 40));
    Store s;
    s.write("sam", text);
    s.w().log().start_capture();
    // The failed read moves the file aside within this call, and get then starts with an empty
    // table.
    EXPECT_EQ(lirrow::get(s.w(), "sam").count(), 0u);
    EXPECT_TRUE(s.w().log().captured_contains(engine::LogLevel::error, "lirrow/sam.bad"));
    EXPECT_FALSE(fs::exists(s.file("sam")));
    EXPECT_EQ(s.read("sam.bad"), text);
    // The next save with data writes a fresh file; the bad one stays.
    lirrow::get(s.w(), "sam", {"k"})["v"] = 2;
    // The name "sam" is free again after the rename, and the id is not blocked, so the save goes
    // through.
    EXPECT_TRUE(lirrow::save(s.w(), "sam"));
    EXPECT_EQ(s.read("sam.bad"), text);
  }
}

TEST(PlayerData, SecondBadFileDoesNotReplaceTheFirst) {
  Store s;
  // With "sam.bad" taken, the rename to it fails and the second name is tried.
  s.write("sam.bad", "first");
  s.write("sam", "second");
  s.w().log().start_capture();
  lirrow::get(s.w(), "sam");
  EXPECT_TRUE(s.w().log().captured_contains(engine::LogLevel::error, "kept as lirrow/sam.bad2"));
  EXPECT_EQ(s.read("sam.bad"), "first");
  EXPECT_EQ(s.read("sam.bad2"), "second");
}

TEST(PlayerData, NonTableOnThePathStartsEmpty) {
  Store s;
  lirrow::get(s.w(), "sam")["waypoints"] = "text";
  s.w().log().start_capture();
  // The text under "waypoints" is replaced by a table, and "1" is then made inside it.
  Value& wp = lirrow::get(s.w(), "sam", {"waypoints", "1"});
  EXPECT_TRUE(wp.is_table());
  EXPECT_TRUE(s.w().log().captured_contains(engine::LogLevel::error, "\"waypoints\" of sam"));
}

TEST(PlayerData, UnwritableFolderKeepsTheContainerThroughLeave) {
  Store s;
  // A plain file of that name keeps the folder from being made, so the write fails although the id
  // and the data are fine.
  std::ofstream(fs::path(s.tw.dir()) / "lirrow") << "a file where the folder should be";
  s.tw.add_player("sam");
  lirrow::get(s.w(), "sam", {"k"})["v"] = 3;
  s.w().log().start_capture();
  EXPECT_FALSE(lirrow::save(s.w(), "sam"));
  EXPECT_TRUE(s.w().log().captured_contains(engine::LogLevel::error, "cannot write lirrow/sam"));
  // The leave callback calls finish, which keeps the container because its save failed; the data
  // then outlasts the player's stay.
  s.leave("sam");
  ASSERT_TRUE(s.in_memory("sam"));
  EXPECT_EQ(lirrow::get(s.w(), "sam", {"k"})["v"].as_number(), 3);
  // Once the folder can be made, the next save writes it.
  fs::remove(fs::path(s.tw.dir()) / "lirrow");
  EXPECT_TRUE(lirrow::save(s.w(), "sam"));
}

TEST(PlayerData, WhatWouldNotReadBackIsNotWritten) {
  Store s;
  s.write("sam", "return {k = {v = 1}}");
  Value& deep = lirrow::get(s.w(), "sam", {"k"});
  Value* cur = &deep;
  // The container, "k" and the first 69 "d" make 71 nested tables around the final 1, above the
  // limit of 64.
  for (int i = 0; i < 70; ++i) cur = &(*cur)["d"];
  *cur = 1;
  s.w().log().start_capture();
  EXPECT_FALSE(lirrow::save(s.w(), "sam"));
  EXPECT_TRUE(s.w().log().captured_contains(engine::LogLevel::error, "too large or too deep"));
  // The trial read fails before the file is opened for writing, so the earlier text is untouched.
  EXPECT_EQ(s.read("sam"), "return {k = {v = 1}}");
  EXPECT_FALSE(lirrow::finish(s.w(), "sam"));
  EXPECT_TRUE(s.in_memory("sam"));
}

TEST(PlayerData, ShutdownWritesEveryOnlinePlayer) {
  Store s;
  for (const char* name : {"ann", "bob", "cy"}) {
    s.tw.add_player(name);
    lirrow::get(s.w(), name, {"k"})["who"] = name;
  }
  s.leave("cy");
  ASSERT_TRUE(fs::exists(s.file("cy")));
  // Leaving dropped cy from memory. With the file removed, a second write at shutdown would show
  // as a new file.
  fs::remove(s.file("cy"));  // written at the leave, not again
  s.tw.server().shutdown();
  for (const char* name : {"ann", "bob"}) {
    // Read straight from disk, so that the check does not depend on the storage that wrote it.
    std::optional<Value> v = engine::deserialize(s.read(name));
    ASSERT_TRUE(v) << name;
    EXPECT_EQ((*v)["k"]["who"].as_string(), name);
  }
  EXPECT_FALSE(fs::exists(s.file("cy")));
}

TEST(PlayerData, PlayerForms) {
  Store s;
  engine::ObjectHandle sam = s.tw.add_player("sam");
  // Goes to the same container as get with the player's name, as the next line confirms.
  lirrow::get_container(s.w(), sam, "k")["v"] = 1;
  EXPECT_EQ(lirrow::get(s.w(), "sam", {"k"})["v"].as_number(), 1);
  EXPECT_TRUE(lirrow::save_container(s.w(), sam));
  EXPECT_TRUE(fs::exists(s.file("sam")));
}

}  // namespace
