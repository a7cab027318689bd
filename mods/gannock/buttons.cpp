// The interface's privileges, the shared trash slot and the seven standard toolbar buttons.
#include "engine/content/load_error.h"
#include "engine/server/callbacks.h"
#include "engine/server/inventory_actions.h"
#include "engine/server/sound.h"
#include "mods/gannock/gannock.h"
#include "mods/gannock/units.h"

namespace gannock {

namespace {

// Sets to_player so that the sound goes to the one who pressed the button and not to others
// nearby.
void play_to(engine::World& w, const std::string& player, const char* sound) {
  engine::SoundParams params;
  params.to_player = player;
  params.gain = 1.0;
  w.sound_play({sound, 1.0}, params);
}

// Whether the player holds the privilege; one who does not is told `refusal`.
bool allowed(engine::World& w, engine::ObjectHandle player, const char* priv,
             const std::string& refusal) {
  if (w.has_privilege(player.player_name(), priv)) return true;
  w.chat_send(player.player_name(), refusal);
  return false;
}

// Shared by the set and go buttons, so both refuse with the same words.
std::string home_refusal() {
  return gettext("You don't have the \"home\" privilege!");
}

// Checks the privilege, then stores the position, and confirms with sound and chat last, so a
// refused or failed set gives no confirmation. The message reads the stored home back; the
// dereference holds because set_home has just returned true.
void set_home_here(engine::World& w, engine::ObjectHandle player) {
  if (!allowed(w, player, "home", home_refusal())) return;
  const std::string name = player.player_name();
  if (!set_home(w, name, player.get_pos())) return;
  play_to(w, name, "dingdong");
  w.chat_send(name, gettext("Home position set to:") + " " +
                        engine::pos_to_string(*player_state(w, name).home_pos));
}

// Sends no chat line on success. The sound starts before the move and does not depend on go_home's
// result: with no home set the player hears it and stays in place.
void go_home_now(engine::World& w, engine::ObjectHandle player) {
  if (!allowed(w, player, "home", home_refusal())) return;
  play_to(w, player.player_name(), "teleport");
  go_home(w, player.player_name());
}

// The time is a fraction of a day, with 0 at midnight. The line is passed through gettext here, so
// callers hand in the plain text.
void set_time(engine::World& w, engine::ObjectHandle player, double time, const char* sound,
              const char* line) {
  if (!allowed(w, player, "settime", gettext("You don't have the settime privilege!"))) return;
  play_to(w, player.player_name(), sound);
  w.set_time_of_day(time);
  w.chat_send(player.player_name(), gettext(line));
}

// Asks is_creative and not allowed(), because the world's creative setting counts as well as the
// privilege.
void clear_inventory(engine::World& w, engine::ObjectHandle player) {
  const std::string name = player.player_name();
  if (!is_creative(w, name)) {
    w.chat_send(name, gettext("This button has been disabled outside of creative mode to prevent "
                              "accidental inventory trashing.") +
                          "\n" + gettext("Use the trash slot instead."));
    return;
  }
  // Replaces the list by as many empty stacks as it has slots, so 32 slots stay 32 slots. Other
  // lists, such as the craft grid, are not touched.
  if (engine::Inventory* inv = player.get_inventory())
    inv->set_list("main", std::vector<engine::ItemStack>(size_t(inv->get_size("main"))));
  w.chat_send(name, "Inventory Cleared!");
  play_to(w, name, "trash_all");
}

// Anyone may throw anything in; it is gone at once.
void make_trash(engine::Loader& l) {
  // The allow callbacks answer with the number of items they let through: the full count accepts
  // the whole stack, 0 refuses the action.
  engine::DetachedCallbacks cbs;
  cbs.allow_put = [](engine::World&, const engine::InvSlot& slot, engine::ObjectHandle) {
    return slot.stack.count();
  };
  // Nothing can be taken out; on_put empties the slot as soon as a stack lands in it.
  cbs.allow_take = [](engine::World&, const engine::InvSlot&, engine::ObjectHandle) { return 0; };
  cbs.allow_move = [](engine::World&, const engine::InvMove&, engine::ObjectHandle) { return 0; };
  // Runs once the stack is in the slot, then overwrites it with an empty one. The inventory is
  // looked up by name because it does not exist yet while this callback is being written.
  cbs.on_put = [](engine::World& w, const engine::InvSlot& slot, engine::ObjectHandle player) {
    if (engine::Inventory* inv = w.inventory(engine::InvLocation::of_detached("trash")))
      inv->set_stack(slot.list, slot.index, {});
    play_to(w, player.player_name(), "trash");
  };
  // Creation gives null when the name is in use. Loading stops then, since the craft page shows
  // this inventory by its fixed name.
  engine::Inventory* trash = l.world().create_detached_inventory("trash", cbs);
  if (!trash) throw engine::LoadError("the stand-alone inventory \"trash\" is taken");
  // A new inventory needs its list sized before it can hold anything; the craft page draws exactly
  // this one slot.
  trash->set_size("main", 1);
}

}  // namespace

// The order of the calls is the order on the toolbar, because register_button appends new names.
// Buttons with hide_lite are left out of the lite window, which leaves craft, craftguide and
// clear_inv from this set.
void load_buttons(engine::Loader& l) {
  l.register_privilege("creative", {.description = gettext("Can use the creative inventory"),
                                    .give_to_singleplayer = false});
  l.register_privilege("qz_full", {.description = gettext("Forces QZ to display in Full mode when "
                                                          "Lite mode is configured globally"),
                                   .give_to_singleplayer = false});
  make_trash(l);

  // This button and the next carry no action. "craft" is also the name under which load_craft_page
  // registers its page.
  register_button(l, "craft", {.image = "qz_craft_icon.png", .tooltip = gettext("Crafting Grid")});
  register_button(l, "craftguide",
                  {.image = "qz_craftguide_icon.png", .tooltip = gettext("Crafting Guide")});
  register_button(l, "home_gui_set",
                  {.image = "qz_strund_icon.png",
                   .tooltip = gettext("Set home position"),
                   .hide_lite = true,
                   .action = set_home_here});
  register_button(l, "home_gui_go",
                  {.image = "qz_gohome_icon.png",
                   .tooltip = gettext("Go home"),
                   .hide_lite = true,
                   .action = go_home_now});
  register_button(l, "misc_set_day",
                  {.image = "qz_sun_icon.png",
                   .tooltip = gettext("Set time to day"),
                   .hide_lite = true,
                   .action = [](engine::World& w, engine::ObjectHandle p) {
                     // 0.25 of 24 hours is 6:00, matching the chat line.
                     set_time(w, p, 0.25, "birds", "Time of day set to 6am");
                   }});
  register_button(l, "misc_set_night",
                  {.image = "qz_moon_icon.png",
                   .tooltip = gettext("Set time to night"),
                   .hide_lite = true,
                   .action = [](engine::World& w, engine::ObjectHandle p) {
                     // 0.875 times 24 is 21, so 9pm.
                     set_time(w, p, 0.875, "owl", "Time of day set to 9pm");
                   }});
  // No hide_lite, so the lite window offers it too; the creative check happens in the action when
  // it is pressed.
  register_button(l, "clear_inv",
                  {.image = "qz_trash_icon.png",
                   .tooltip = gettext("Clear inventory"),
                   .action = clear_inventory});
}

}  // namespace gannock
