// The commands that read and change single members of the settings file: the theme and
// both palettes, the language, the editor's switches and typography, and whether usage is
// counted. None needs an open vault.
//
// A getter loads the file afresh and answers its one member (defaults when the file is
// missing or unreadable; nothing is written). A setter reads its argument first (a refused
// argument leaves the file as it is), then has the settings store load the file, replace
// that one member and save the whole record; it answers null or the save's error, and does
// nothing else: no event, no window, no other member.
#pragma once

#include "commands/call.h"

namespace tamsel::commands {

Reply set_theme(const Call& call);
Reply set_light_palette(const Call& call);
Reply set_dark_palette(const Call& call);
Reply get_language(const Call& call);
Reply set_language(const Call& call);
Reply set_outline_sound(const Call& call);
Reply set_cursor_animation(const Call& call);
Reply get_typography(const Call& call);
Reply set_typography(const Call& call);
Reply get_typewriter_scroll(const Call& call);
Reply set_typewriter_scroll(const Call& call);
Reply get_paragraph_focus(const Call& call);
Reply set_paragraph_focus(const Call& call);
// The stored switch alone: DO_NOT_TRACK, which also switches counting off, is not looked at.
Reply get_usage_stats(const Call& call);
Reply set_usage_stats(const Call& call);

}  // namespace tamsel::commands
