// The agent tools that work on one heading section of a note: get_outline lists the
// headings, read_section gives one section, edit_section replaces, appends to or prepends
// to one section. Every answer carries the note's rev, and an edit can be guarded by it
// (expectedRev) or only previewed as a diff (dryRun).
#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/tool_def.h"

namespace tamsel::cli {

// The catalogue entries of get_outline, read_section and edit_section, in that order.
std::vector<ToolDef> section_tool_descriptors();

// Runs one of the three tools; empty when `name` is none of them.
ToolAnswer handle_section_tool(const ToolEnv& env, std::string_view name, const nlohmann::json& args);

}  // namespace tamsel::cli
