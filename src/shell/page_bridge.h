// The script the shell puts into every page of the application before the page's own
// scripts run: the window's label, the call channel to the back end and the event
// listeners (the page's client is built on it; src/shell/README.md has the wire format).
#pragma once

#include <string>
#include <string_view>

namespace tamsel::shell {

// The script for the window `label`; with `report_paint` it reports the first paint.
std::string page_bridge_script(std::string_view label, bool report_paint);

// The script that hands an event to the page's listeners; `payload` is JSON text.
std::string event_delivery_script(std::string_view event, std::string_view payload);

// The internal call by which the page reports its first paint (no permission applies).
inline constexpr std::string_view kPaintedCommand = "__tamsel_painted";

}  // namespace tamsel::shell
