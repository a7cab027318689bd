/*
 * Chat lines are sent through simulated clients, and the answers and hit points that result are
 * checked. Joined builds a world from the given settings, lets alice join it and offers say, which
 * returns only what her latest line brought her. Callers who never joined have no client, so those
 * tests call run_chat_command directly and look at its result.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/server/callbacks.h"
#include "engine/server/chat.h"
#include "engine/server/client.h"
#include "engine/server/outbox.h"
#include "engine/server/world_impl.h"
#include "engine/testing/fixture.h"
#include "mods/grundel/grundel.h"
#include "mods/grundel/test_util.h"

namespace {

using Settings = std::vector<std::pair<std::string, std::string>>;

struct Joined {
  // Must stay declared before alice: members are built in this order, and alice is constructed
  // from the world held here.
  engine::test::TestWorld tw;
  engine::Client alice;
  explicit Joined(Settings s = {}, std::string address = "127.0.0.1")
      : tw(grundel::test::world_options({}, std::move(s))), alice(tw.w(), "alice") {
    tw.ensure_area({-2, -2, -2}, {2, 2, 2});
    EXPECT_TRUE(alice.join(std::move(address)).ok);
  }
  // What one chat line sent to alice, in order.
  std::vector<std::string> say(const std::string& line) {
    // Taken before the line is sent, so chat from joining or from earlier lines is left out of the
    // result.
    uint64_t mark = tw.w().outbox().mark();
    alice.chat(line);
    std::vector<std::string> out;
    for (const auto* e : tw.w().outbox().entries_since(mark))
      if (e->kind == engine::OutboxEntry::Kind::chat && e->player == "alice") out.push_back(e->a);
    return out;
  }
  int hp() { return alice.object().get_hp(); }
};

TEST(GrundelChatCmds, KillFollowsEnableDamage) {
  struct Case {
    const char* label;
    Settings settings;
    const char* line;
    bool dies;
    const char* answer;
  };
  const char* refusal = "Can't kill yourself. Damage is disabled on this server.";
  const std::vector<Case> cases{
      {"unset", {}, "/kill", true, "You suicided."},
      {"true", {{"enable_damage", "true"}}, "/kill", true, "You suicided."},
      {"false", {{"enable_damage", "false"}}, "/kill", false, refusal},
      {"unset, with a parameter", {}, "/kill bob now", true, "You suicided."},
      {"false, with a parameter", {{"enable_damage", "false"}}, "/kill bob", false, refusal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh world for each case keeps a death or a setting from reaching the next one.
    Joined j(c.settings);
    // A player already at 0 would let the deadly cases pass without the command doing anything.
    ASSERT_GT(j.hp(), 0);
    int before = j.hp();
    auto said = j.say(c.line);
    // The whole list is compared, so a missing answer or an extra line fails as well.
    EXPECT_EQ(said, std::vector<std::string>{c.answer});
    EXPECT_EQ(j.hp(), c.dies ? 0 : before);
  }
}

TEST(GrundelChatCmds, KillTouchesOnlyTheCaller) {
  Joined j;
  engine::Client bob(j.tw.w(), "bob");
  ASSERT_TRUE(bob.join().ok);
  // bob is really connected here, so a handler that acted on its parameter would show as lost hit
  // points on him.
  j.say("/kill bob");
  EXPECT_EQ(j.hp(), 0);
  EXPECT_GT(bob.object().get_hp(), 0);
}

TEST(GrundelChatCmds, KillFromNoConnectedPlayerDoesNothing) {
  engine::test::TestWorld tw(grundel::test::world_options());
  uint64_t mark = tw.w().outbox().mark();
  // ghost has no object in the world, so kill returns false with an empty text, and the loop below
  // then accepts no chat entry to anybody.
  auto r = engine::run_chat_command(tw.w(), "ghost", "kill", "");
  EXPECT_FALSE(r.ok);
  for (const auto* e : tw.w().outbox().entries_since(mark))
    EXPECT_NE(e->kind, engine::OutboxEntry::Kind::chat) << e->a;
}

TEST(GrundelChatCmds, WhoamiAndIp) {
  struct Case {
    const char* address;
    const char* line;
    std::vector<std::string> answer;
  };
  const std::vector<Case> cases{
      {"127.0.0.1", "/whoami", {"Your name is: alice"}},
      {"127.0.0.1", "/whoami somebody", {"Your name is: alice"}},
      {"192.0.2.7", "/ip", {"Your IP address is: 192.0.2.7"}},
      {"2001:db8::1", "/ip bob", {"Your IP address is: 2001:db8::1"}},
      {"", "/ip", {"Your IP address is not known."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " from " + c.address);
    Joined j({}, c.address);
    EXPECT_EQ(j.say(c.line), c.answer);
  }
}

TEST(GrundelChatCmds, IpNeverTellsAnotherPlayersAddress) {
  Joined j({}, "");
  engine::Client bob(j.tw.w(), "bob");
  ASSERT_TRUE(bob.join("192.0.2.99").ok);
  for (const auto& line : j.say("/ip bob"))
    EXPECT_EQ(line.find("192.0.2.99"), std::string::npos) << line;
  // Here the player record itself is absent, the other half of the condition under which ip
  // refuses.
  auto r = engine::run_chat_command(j.tw.w(), "ghost", "ip", "");
  EXPECT_FALSE(r.ok);
}

TEST(GrundelChatCmds, HelpTexts) {
  engine::test::TestWorld tw(grundel::test::world_options());
  const auto& cmds = tw.w().impl().callbacks->chatcommands;
  const std::vector<std::pair<const char*, const char*>> cases{
      {"whoami", "Check your name"}, {"ip", "Show your IP address"}, {"kill", "Kill yourself"}};
  for (const auto& [name, help] : cases) {
    auto it = cmds.find(name);
    ASSERT_NE(it, cmds.end()) << name;
    EXPECT_EQ(it->second.description, help);
    EXPECT_TRUE(it->second.privs.empty());
    EXPECT_EQ(it->second.package, "grundel");
  }
}

}  // namespace
