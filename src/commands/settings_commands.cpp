/*
 * Turns each settings command into one call on the settings store that the app's services hold.
 * Getters pick a member out of a loaded record, while the setters, apart from set_typography, go
 * through set_member and differ only in the argument's key and the store's setter.
 */
#include "commands/settings_commands.h"

#include <string_view>

#include "records/settings_records.h"
#include "user_folder/settings_store.h"

namespace tamsel::commands {

namespace {

SettingsStore& store(const Call& call) { return call.app().services().settings; }

// Returned by value: the temporary lives until the getter's full expression ends, so reply_value
// can still read a member of it.
AppConfig loaded(const Call& call) { return store(call).load_config(); }

// Reads the argument under `key` as T and hands it to the store's setter for its member.
template <class T>
Reply set_member(const Call& call, std::string_view key, Result<void> (SettingsStore::*setter)(T)) {
  // T is deduced from the setter, so the setter's parameter decides what the argument may be: a
  // bool one makes "enabled":1 a refusal.
  auto value = call.arg<T>(key);
  if (!value) return reply_refusal(value.error());
  return reply((store(call).*setter)(*value));
}

}  // namespace

Reply set_theme(const Call& call) { return set_member(call, "theme", &SettingsStore::set_theme); }
// Both palette commands read the key "palette"; only the command's name decides which of the two
// is changed.
Reply set_light_palette(const Call& call) { return set_member(call, "palette", &SettingsStore::set_light_palette); }
Reply set_dark_palette(const Call& call) { return set_member(call, "palette", &SettingsStore::set_dark_palette); }
Reply get_language(const Call& call) { return reply_value(loaded(call).language); }
Reply set_language(const Call& call) { return set_member(call, "language", &SettingsStore::set_language); }
Reply set_outline_sound(const Call& call) { return set_member(call, "enabled", &SettingsStore::set_outline_sound); }
Reply set_cursor_animation(const Call& call) {
  return set_member(call, "enabled", &SettingsStore::set_cursor_animation);
}
Reply get_typography(const Call& call) { return reply_value(loaded(call).typography); }

Reply set_typography(const Call& call) {
  // Read as a whole record: a member the argument leaves out takes its default, not its stored
  // value, so {"fontSize":"large"} also resets the line width and height.
  auto typography = call.arg<Typography>("typography");
  if (!typography) return reply_refusal(typography.error());
  return reply(store(call).set_typography(*typography));
}

Reply get_typewriter_scroll(const Call& call) { return reply_value(loaded(call).typewriterScroll); }
Reply set_typewriter_scroll(const Call& call) {
  return set_member(call, "enabled", &SettingsStore::set_typewriter_scroll);
}
Reply get_paragraph_focus(const Call& call) { return reply_value(loaded(call).paragraphFocus); }
Reply set_paragraph_focus(const Call& call) {
  return set_member(call, "enabled", &SettingsStore::set_paragraph_focus);
}
Reply get_usage_stats(const Call& call) { return reply_value(loaded(call).usageStats); }
Reply set_usage_stats(const Call& call) { return set_member(call, "enabled", &SettingsStore::set_usage_stats); }

}  // namespace tamsel::commands
