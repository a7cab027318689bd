/*
 * Fills an Outbox through its sending methods and reads the entries back, with no server or
 * players behind it. The tests pin down the size bound and its drop count, the queries by player
 * and by kind, the marks, and what a listener hears. Each test builds its own box, so no test
 * depends on another having run.
 */
#include "engine/server/outbox.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(Outbox, KeepsTheNewestEntriesWithinItsBoundAndCountsTheDropped) {
  Outbox box(3);
  for (int i = 0; i < 5; ++i) box.chat("p", "line " + std::to_string(i));
  // Stops the test here on a wrong size, because front() and back() below need a box that is not
  // empty.
  ASSERT_EQ(box.entries().size(), 3u);
  EXPECT_EQ(box.dropped(), 2u);
  EXPECT_EQ(box.entries().front().a, "line 2");
  EXPECT_EQ(box.entries().back().a, "line 4");
  // Running numbers go on across drops and clears.
  EXPECT_EQ(box.entries().back().seq, 5u);
  box.clear();
  EXPECT_TRUE(box.entries().empty());
  EXPECT_EQ(box.dropped(), 0u);
  box.chat("p", "after");
  EXPECT_EQ(box.entries().back().seq, 6u);
}

TEST(Outbox, ChatQueriesSeeOwnAndBroadcastLinesOnly) {
  Outbox box;
  EXPECT_FALSE(box.last_chat_to("ann").has_value());
  box.chat("ann", "to ann");
  box.chat("bob", "to bob");
  // An empty player name addresses everyone, which is why even "cid", who was sent nothing, sees
  // this line.
  box.chat("", "to all");
  box.show_window("ann", "f", "size[1,1]");
  EXPECT_EQ(box.chats_to("ann"), (std::vector<std::string>{"to ann", "to all"}));
  EXPECT_EQ(box.chats_to("bob"), (std::vector<std::string>{"to bob", "to all"}));
  EXPECT_EQ(box.last_chat_to("ann"), "to all");
  EXPECT_EQ(box.chats_to("cid"), (std::vector<std::string>{"to all"}));
}

TEST(Outbox, LastWindowIsPerPlayerAndIgnoresOtherKinds) {
  Outbox box;
  EXPECT_EQ(box.last_window("ann"), nullptr);
  box.show_window("ann", "first", "a");
  box.show_window("bob", "other", "b");
  box.show_window("ann", "second", "c");
  // These two later entries for ann are of other kinds, so last_window has to step over them back
  // to "second".
  box.close_window("ann", "second");
  box.set_inventory_window("ann", "inv");
  const OutboxEntry* w = box.last_window("ann");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->a, "second");
  EXPECT_EQ(w->b, "c");
  EXPECT_EQ(box.of_kind(OutboxEntry::Kind::window_show).size(), 3u);
  EXPECT_EQ(box.of_kind(OutboxEntry::Kind::window_close).front()->a, "second");
  EXPECT_EQ(box.of_kind(OutboxEntry::Kind::inventory_window).front()->b, "inv");
}

TEST(Outbox, MarkSelectsWhatCameAfterAndTheListenerSeesEveryEntry) {
  Outbox box(2);
  std::vector<std::string> heard;
  box.set_listener([&](const OutboxEntry& e) {
    heard.push_back(std::string(outbox_kind_name(e.kind)) + ":" + e.a);
  });
  box.chat("p", "old");
  // Taken after "old", so just the two later entries count as new, although the bound of two has
  // pushed "old" out by then.
  uint64_t m = box.mark();
  OutboxEntry snd;
  snd.kind = OutboxEntry::Kind::sound_play;
  snd.a = "boom";
  snd.details = {{"x", "1"}};
  box.push(snd);
  box.chat("p", "new");
  auto since = box.entries_since(m);
  ASSERT_EQ(since.size(), 2u);
  EXPECT_EQ(since[0]->a, "boom");
  ASSERT_NE(since[0]->detail("x"), nullptr);
  EXPECT_EQ(*since[0]->detail("x"), "1");
  EXPECT_EQ(since[0]->detail("y"), nullptr);
  // The listener heard the entry the bound already dropped.
  EXPECT_EQ(heard, (std::vector<std::string>{"chat:old", "sound_play:boom", "chat:new"}));
}

}  // namespace
}  // namespace engine
