// The script the shell puts into every page of the application before the page's own
// scripts run: the window's label, the call channel to the back end and the event
// listeners (the page's client is built on it; src/shell/README.md has the wire format).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tamsel::shell {

// The script for the window `label`; with `report_paint` it reports the first paint.
// `paints_on_processor` tells the page that the web view paints on the processor (its GL
// would be software), where a canvas the processor draws is the faster kind.
std::string page_bridge_script(std::string_view label, bool report_paint, bool paints_on_processor = false);

// The script that hands an event to the page's listeners; `payload` is JSON text.
std::string event_delivery_script(std::string_view event, std::string_view payload);

// Answers from this size on reach the page by script: the web view reads a scheme's answer
// 8 KiB at a time, each piece a turn of the main loop and a message to the page, so a 2 MB
// answer came in a few hundred pieces over 100 ms and more while the window was busy; a
// script is one message. The call's own answer then carries only the answer's id, with
// kAnswerByScriptType.
inline constexpr std::size_t kAnswerByScriptBytes = 64u * 1024u;
inline constexpr std::string_view kAnswerByScriptType = "application/x-tamsel-answer-by-script";

// The script that hands the page the answer `json_text` of the call whose answer said `id`.
std::string answer_delivery_script(std::string_view id, std::string_view json_text);

// The internal call by which the page reports its first paint (no permission applies).
inline constexpr std::string_view kPaintedCommand = "__tamsel_painted";

}  // namespace tamsel::shell
