/*
 * Declares the fixed table of tools an agent can call, and lets other code list that table or look
 * up one entry by name. Each row ties a name to an access level, a description for the agent, a
 * function that builds the JSON schema of its arguments, and the handler that runs it. Small
 * constants describe arguments shared by several tools, and the schema builders turn them into
 * JSON when a row's schema function is called. The table itself is constant data, and compile-time
 * checks on names, descriptions, levels and flags stop the build when a row breaks a rule. A tool
 * is added by adding a row, raising the array size and keeping its level and flags in agreement.
 */
#include "tools/registry.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "tools/agent_tools.h"
#include "tools/project_tools.h"
#include "tools/section_tools.h"
#include "tools/tools.h"

namespace tamsel::cli {
namespace {

using nlohmann::json;

// --- Input schemas ----------------------------------------------------------------------------

// One argument's schema: its JSON type, the advice agents get about it (none when empty) and
// the only texts it may hold (any when empty).
struct Prop {
  // The three fields are views that own nothing, so they must point at string literals or static
  // arrays. Field order matters as well: the constants below fill them by position.
  std::string_view type;
  std::string_view description = {};
  std::span<const std::string_view> choices = {};
};

json prop_value(const Prop& prop) {
  json out{{"type", prop.type}};
  if (!prop.description.empty()) out["description"] = prop.description;
  // Starts as an explicit array and receives the choices in their declared order; the JSON value
  // keeps its own copy of each text.
  if (!prop.choices.empty()) {
    json choices = json::array();
    for (std::string_view choice : prop.choices) choices.push_back(choice);
    out["enum"] = std::move(choices);
  }
  return out;
}

// Nothing here checks that a name in required also appears in properties, so the two lists must be
// kept in step by hand at each call. A property name listed twice would keep only the later entry.
json schema(std::initializer_list<std::pair<std::string_view, Prop>> properties,
            std::initializer_list<std::string_view> required) {
  // An explicit object matters for tools without arguments: schema({}, {}) then passes on {} as
  // the properties, where a default-constructed json would be null.
  json props = json::object();
  for (const auto& [name, prop] : properties) props[std::string(name)] = prop_value(prop);
  // Both lists are copied into owning containers here, because an initializer_list lives only as
  // long as the call that made it.
  return tool_input_schema(props, std::vector<std::string>(required.begin(), required.end()));
}

// With neither advice nor choices, the schema states only the type. What the text means has to
// come from the tool's own description.
constexpr Prop kText{"string"};
// Sets no minimum or maximum in the schema, so a handler cannot count on the schema to exclude a
// negative or oversized number.
constexpr Prop kInteger{"integer"};

// Arguments of the base tools.
constexpr Prop kNotePath{"string", "Note path relative to the vault's notes folder, e.g. projects/app.md"};
constexpr Prop kMarkdown{"string", "Markdown text"};
// The default is stated only as advice: the schema gets no "default" key, and date is not in the
// required list of either daily-note tool.
constexpr Prop kDate{"string", "YYYY-MM-DD; defaults to today"};
// Shared by update_note and append_to_note, where it is optional. edit_section words its own
// version because there the rev can also come from read_section or get_outline.
constexpr Prop kExpectedRev{"string",
                            "The rev read_note returned. The write is refused with a conflict if the note changed "
                            "since; read it again and redo the edit."};
constexpr Prop kDryRun{"boolean", "Only return the diff the write would make"};

// Arguments of the section tools.
constexpr Prop kHeading{"string", "The heading's text, without the #s (any case)"};
// Used together with kHeading by read_section and edit_section. Neither argument is required by
// those schemas, so a call holding just one of them still fits.
constexpr Prop kHeadingLine{"integer",
                            "The heading's line from get_outline; picks one when several headings share a name"};
// These texts are what an agent must send, so changing one changes the tool's interface. The
// edit_section handler has to understand the same set.
constexpr std::string_view kEditModes[] = {"replace", "append", "prepend"};

// Arguments of the project tools.
constexpr Prop kIssuePath{"string", "Note path of the issue, from list_issues"};
constexpr Prop kIssueLine{"integer", "Line from list_issues"};
// Travels with kIssueLine as a pair: the line says where the issue is, and the text confirms that
// the line still holds it. A line number alone could point at another issue once the note has been
// edited.
constexpr Prop kIssueText{"string", "The issue's `text` from list_issues; refused if the line changed"};
constexpr Prop kProject{"string", "Project folder path from list_projects; default is all projects"};
// Used through kStatus by list_issues, set_issue_status and add_issue, so a status added here is
// offered by all three at once and their handlers must accept it.
constexpr std::string_view kStatusNames[] = {"todo", "doing", "done", "canceled"};
// The empty braces skip the description so that the choices land in the third field; the resulting
// schema has an enum and no description.
constexpr Prop kStatus{"string", {}, kStatusNames};
// "none" is a real choice that clears the priority, which lets set_issue_priority require the
// argument and still offer a way to remove it.
constexpr std::string_view kPriorityNames[] = {"urgent", "high", "medium", "low", "none"};
constexpr std::string_view kPositions[] = {"before", "after"};

// --- The registry ----------------------------------------------------------------------------------

constexpr auto RO = CliAccess::ReadOnly;
// A row at this level must also carry the read_write flag, or the last static_assert below fails.
constexpr auto RW = CliAccess::ReadWrite;
// Held by rename_note, move_note and delete_note. These rows leave read_write unset, since that
// flag marks the ReadWrite level alone and not every tool that changes something.
constexpr auto FULL = CliAccess::Full;

// The tools that hand their arguments on to the note operations have the folder checked as
// those check it; every other tool has its `path` checked (kPathArg).
constexpr std::span<const PathArg> kNotePaths = agent_tools::kNotesPathArgs;

// The usual flags for a ReadWrite row. A row that needs a further flag, such as claim_issue,
// spells out the whole set and must repeat read_write there.
constexpr ToolFlags kReadWrite{.read_write = true};

// The size is written out, so it must change with the rows: too small does not compile, and too
// large pads the end with default entries, which the check for empty names is there to catch.
// Schemas are captureless lambdas because a json value allocates and could not be stored in a
// constexpr table; the JSON is built anew on each call. Row order is the order callers of
// tool_registry see.
constexpr std::array<ToolEntry, 30> kTools{{
    // The base tools.
    {.name = "vault_info",
     .level = RO,
     .description = "Describe the vault: folder, note count, and what this connection may do.",
     .schema = [] { return schema({}, {}); },
     .handler = vault_info},
    {.name = "list_notes",
     .level = RO,
     .description = "List notes (path, title, modified time), optionally under one folder.",
     .schema = [] { return schema({{"folder", {"string", "Folder path prefix, e.g. projects"}}}, {}); },
     .handler = list_notes},
    {.name = "read_note",
     .level = RO,
     .description = "Read a note's full Markdown, including any frontmatter, and its rev. Pass the rev back as "
                    "expectedRev when you write, so you never overwrite a change you have not seen (the user may be "
                    "editing the note).",
     .schema = [] { return schema({{"path", kNotePath}}, {"path"}); },
     .handler = read_note},
    {.name = "search_notes",
     .level = RO,
     .description = "Search titles and content. Title matches rank first; titles also match from shorthand.",
     .schema = [] { return schema({{"query", kText}, {"limit", {"integer", "Default 20, max 100"}}}, {"query"}); },
     .paths = kNotePaths,
     .handler = search_notes},
    {.name = "open_in_app",
     .level = RO,
     .description = "Show the user a note in Tamsel, scrolled to a line (zero-based, as get_outline and list_tasks "
                    "give it). Use it after an edit so they can see it; it changes nothing.",
     .schema = [] { return schema({{"path", kNotePath}, {"line", kInteger}}, {"path"}); },
     .handler = open_in_app},
    {.name = "set_status",
     .level = RO,
     .description = "Tell the user what you are working on, in one short present-tense line (e.g. \"Tidying this "
                    "week's meeting notes\"). Tamsel shows it in its status bar while you work and in its activity "
                    "log. Call it when you start and whenever your focus changes; an empty text clears it.",
     .schema = [] { return schema({{"text", kText}}, {"text"}); },
     .flags = {.status_line = true},
     .handler = set_status},
    {.name = "get_backlinks",
     .level = RO,
     .description = "Notes that link to a note, with the linking lines.",
     .schema = [] { return schema({{"path", kNotePath}}, {"path"}); },
     .handler = get_backlinks},
    {.name = "list_tasks",
     .level = RO,
     .description = "Every open `- [ ]` task across the vault, with note path and line.",
     .schema = [] { return schema({}, {}); },
     .handler = list_tasks},
    {.name = "get_daily_note",
     .level = RO,
     .description = "Read a day's note (journal/YYYY-MM-DD.md). Reports exists:false when there is none.",
     .schema = [] { return schema({{"date", kDate}}, {}); },
     .handler = get_daily_note},
    {.name = "create_note",
     .level = RW,
     .description = "Create a note, optionally with Markdown content.",
     .schema =
         [] {
           // Only title is required. An agent may leave out directory and content, so the handler
           // must cope with either being absent.
           return schema({{"title", kText},
                          {"directory", {"string", "Folder path; default is the notes root"}},
                          {"content", kMarkdown}},
                         {"title"});
         },
     .paths = kNotePaths,
     .flags = kReadWrite,
     .handler = create_note},
    {.name = "update_note",
     .level = RW,
     .description = "Replace a note's whole content. The previous text is kept in the note's history. Pass "
                    "expectedRev from read_note.",
     .schema =
         [] {
           // expectedRev and dryRun stay out of the required list, so a write without a rev still
           // fits the schema. The access level belongs to the row and not to the arguments, so a
           // dryRun call is still a call to a ReadWrite tool.
           return schema(
               {{"path", kNotePath}, {"content", kMarkdown}, {"expectedRev", kExpectedRev}, {"dryRun", kDryRun}},
               {"path", "content"});
         },
     .paths = kNotePaths,
     .flags = kReadWrite,
     .handler = update_note},
    {.name = "append_to_note",
     .level = RW,
     .description = "Append Markdown to the end of a note.",
     .schema =
         [] {
           // Takes the same arguments as update_note, but this row sets no .paths and so keeps the
           // default check on `path`.
           return schema(
               {{"path", kNotePath}, {"content", kMarkdown}, {"expectedRev", kExpectedRev}, {"dryRun", kDryRun}},
               {"path", "content"});
         },
     .flags = kReadWrite,
     .handler = append_to_note},
    {.name = "add_to_daily_note",
     .level = RW,
     .description = "Append Markdown to a day's note, creating it from the daily template if needed.",
     .schema = [] { return schema({{"text", kMarkdown}, {"date", kDate}}, {"text"}); },
     .flags = kReadWrite,
     .handler = add_to_daily_note},
    {.name = "complete_task",
     .level = RW,
     .description = "Tick an open task. Pass the path, line, and text from list_tasks; refused if the line changed.",
     .schema = [] {
       // All three are required because they work together: path and line locate the task, and
       // text lets the tool refuse when that line no longer matches what list_tasks reported.
       return schema({{"path", kNotePath}, {"line", kInteger}, {"text", kText}}, {"path", "line", "text"});
     },
     .flags = kReadWrite,
     .handler = complete_task},
    {.name = "create_folder",
     .level = RW,
     .description = "Create a folder.",
     .schema = [] { return schema({{"name", kText}, {"directory", kText}}, {"name"}); },
     .paths = kNotePaths,
     .flags = kReadWrite,
     .handler = create_folder},
    {.name = "rename_note",
     .level = FULL,
     .description = "Rename a note or folder. Links that point to it are rewritten.",
     .schema = [] { return schema({{"path", kNotePath}, {"title", {"string", "New name"}}}, {"path", "title"}); },
     .paths = kNotePaths,
     .handler = rename_note},
    {.name = "move_note",
     .level = FULL,
     .description = "Move a note or folder into another folder. Links that point to it are rewritten.",
     .schema =
         [] {
           // directory is optional here, so a call with path alone fits the schema, as does one
           // with an empty directory, which the advice defines as the notes root.
           return schema({{"path", kNotePath}, {"directory", {"string", "Target folder; empty for the notes root"}}},
                         {"path"});
         },
     .paths = kNotePaths,
     .handler = move_note},
    {.name = "delete_note",
     .level = FULL,
     .description = "Move a note or folder to the system Trash.",
     .schema = [] { return schema({{"path", kNotePath}}, {"path"}); },
     .paths = kNotePaths,
     .handler = delete_note},

    // The section tools (section_tools.h).
    {.name = "get_outline",
     .level = RO,
     .description = "A note's headings with their level, line and size in lines, and the note's rev. Read this "
                    "first for a long note, then read only the sections you need.",
     .schema = [] { return schema({{"path", kNotePath}}, {"path"}); },
     .handler = get_outline},
    {.name = "read_section",
     .level = RO,
     .description = "Read one section of a note: the heading and everything under it up to the next heading of the "
                    "same or a higher level (its subsections included). Returns the note's rev.",
     .schema = [] {
       // Requires only path, since the section can be named by heading, by line or by both; with
       // repeated headings, the line tells them apart.
       return schema({{"path", kNotePath}, {"heading", kHeading}, {"line", kHeadingLine}}, {"path"});
     },
     .handler = read_section},
    {.name = "edit_section",
     .level = RW,
     .description = "Edit one section of a note. mode replace (default) puts content under the kept heading in "
                    "place of what was there; append adds it at the end of the section, after its subsections; "
                    "prepend adds it right under the heading. Pass expectedRev from read_section or get_outline; "
                    "dryRun returns the diff without writing.",
     .schema =
         [] {
           // content is required even though mode is not, and an omitted mode means replace
           // according to the description. An agent that wants to add text must therefore name
           // append or prepend explicitly.
           return schema({{"path", kNotePath},
                          {"heading", kHeading},
                          {"line", kHeadingLine},
                          {"content", {"string", "Markdown, without the heading"}},
                          {"mode", {"string", {}, kEditModes}},
                          {"expectedRev",
                           {"string", "The rev you read; refused with a conflict if the note changed since"}},
                          {"dryRun", {"boolean", "Only return the diff the edit would make"}}},
                         {"path", "content"});
         },
     .flags = kReadWrite,
     .handler = edit_section},

    // The project tools (project_tools.h).
    {.name = "list_projects",
     .level = RO,
     .description = "List projects (folders marked as projects) with issue counts by status.",
     .schema = [] { return schema({}, {}); },
     .handler = list_projects},
    {.name = "list_issues",
     .level = RO,
     .description = "List issues \u2014 the task lines of a project's notes \u2014 with status, priority, due date, "
                    "tags and decision notes.",
     .schema = [] { return schema({{"project", kProject}, {"status", kStatus}}, {}); },
     .handler = list_issues},
    {.name = "next_issue",
     .level = RO,
     .description = "The issue to work on next: in-progress first, then by priority and due date.",
     .schema = [] { return schema({{"project", kProject}}, {}); },
     .handler = next_issue},
    {.name = "claim_issue",
     .level = RW,
     .description = "Mark an issue as in progress and show on the board that this agent is working on it.",
     .schema =
         [] {
           // agent is optional and, by its advice, only a fallback. The agent_is_client flag on
           // this row goes with that argument, so the two should be changed together.
           return schema({{"path", kIssuePath},
                          {"line", kIssueLine},
                          {"text", kIssueText},
                          {"agent",
                           {"string",
                            "Only used when the connection did not say who it is; normally your MCP client name is "
                            "shown"}}},
                         {"path", "line", "text"});
         },
     .flags = {.read_write = true, .agent_is_client = true},
     .handler = claim_issue},
    {.name = "set_issue_status",
     .level = RW,
     .description = "Change an issue's status (todo, doing, done, canceled). Leaving doing releases the claim.",
     .schema =
         [] {
           // The same kStatus serves as an optional filter in list_issues; here it is required
           // because it is the value to be set.
           return schema({{"path", kIssuePath}, {"line", kIssueLine}, {"text", kIssueText}, {"status", kStatus}},
                         {"path", "line", "text", "status"});
         },
     .flags = kReadWrite,
     .handler = set_issue_status},
    {.name = "set_issue_priority",
     .level = RW,
     .description = "Set an issue's priority (urgent, high, medium, low), or clear it with none.",
     .schema =
         [] {
           return schema({{"path", kIssuePath},
                          {"line", kIssueLine},
                          {"text", kIssueText},
                          {"priority", {"string", {}, kPriorityNames}}},
                         {"path", "line", "text", "priority"});
         },
     .flags = kReadWrite,
     .handler = set_issue_priority},
    {.name = "move_issue",
     .level = RW,
     .description = "Reorder an issue within its note: move it, with the notes indented under it, just before or "
                    "after another issue of the same note and nesting. Order on the board follows the order of lines.",
     .schema =
         [] {
           // Two line and text pairs are needed, one for the issue being moved and one for its
           // target, so that each line can be checked against its expected text. Only position may
           // be left out.
           return schema({{"path", kIssuePath},
                          {"line", kIssueLine},
                          {"text", kIssueText},
                          {"target_line", {"integer", "Line of the issue to place it next to, from list_issues"}},
                          {"target_text", {"string", "That issue's `text` from list_issues"}},
                          {"position", {"string", "Default after", kPositions}}},
                         {"path", "line", "text", "target_line", "target_text"});
         },
     .flags = kReadWrite,
     .handler = move_issue},
    {.name = "add_decision",
     .level = RW,
     .description = "Record a one-line decision or progress note under an issue.",
     .schema =
         [] {
           // text identifies the existing issue, as in the other issue tools, and decision carries
           // the new words. Swapping them would make the text fail to match the line.
           return schema({{"path", kIssuePath}, {"line", kIssueLine}, {"text", kIssueText}, {"decision", kText}},
                         {"path", "line", "text", "decision"});
         },
     .flags = kReadWrite,
     .handler = add_decision},
    {.name = "add_issue",
     .level = RW,
     .description = "Add an issue to a project's Tasks.md note (status defaults to todo).",
     .schema =
         [] {
           // Unlike in the other issue tools, text here is the content of a new issue and not a
           // check on an existing line, which is why there is no path or line argument.
           return schema({{"project", kProject},
                          {"text", {"string", "One line; may include #tag !high @2026-11-10"}},
                          {"status", kStatus}},
                         {"project", "text"});
         },
     .flags = kReadWrite,
     .handler = add_issue},
}};

// What every entry must hold, checked when the program is built. Whether its schema and
// handler are set is left to the tests: a sanitizer build cannot compare function addresses
// in a constant expression.
constexpr bool every_entry_is_complete() {
  // One failing row is enough to stop the build. A row left at level Off fails too, even when its
  // name and description are filled in.
  return std::all_of(kTools.begin(), kTools.end(), [](const ToolEntry& t) {
    return !t.name.empty() && !t.description.empty() && t.level != CliAccess::Off;
  });
}
constexpr bool names_are_unique() {
  // Compares each name with the ones before it, so every pair is tested once: 435 comparisons for
  // 30 rows. For the first row the range is empty and any_of returns false.
  for (auto a = kTools.begin(); a != kTools.end(); ++a) {
    if (std::any_of(kTools.begin(), a, [&](const ToolEntry& b) { return b.name == a->name; })) return false;
  }
  return true;
}
constexpr bool read_write_flag_follows_the_level() {
  // Comparing the two booleans covers both mistakes: a ReadWrite row without the flag, and the
  // flag on a row of another level. delete_note passes because both sides are false.
  return std::all_of(kTools.begin(), kTools.end(),
                     [](const ToolEntry& t) { return t.flags.read_write == (t.level == CliAccess::ReadWrite); });
}
static_assert(every_entry_is_complete(), "every tool has a name, a description and a level above off");
// find_tool relies on this: it stops at the first match, so a second row with the same name could
// never be reached.
static_assert(names_are_unique(), "tool names are unique");
static_assert(read_write_flag_follows_the_level(), "the read-write flag marks exactly the tools of level readWrite");

}  // namespace

// The span points at static storage, so it stays valid for the whole run and can be kept without
// copying.
std::span<const ToolEntry> tool_registry() { return kTools; }

// Returns null for an unknown name, so callers must test the result before using it. The match is
// exact, including case: "read_note" is found, "Read_Note" is not. A non-null pointer refers into
// the table and stays valid for the whole run.
const ToolEntry* find_tool(std::string_view name) {
  const auto tool = std::find_if(kTools.begin(), kTools.end(), [&](const ToolEntry& t) { return t.name == name; });
  // An array iterator may be a class type rather than a pointer, so it is dereferenced and the
  // entry's address taken; the end check must come first because end() cannot be dereferenced.
  return tool == kTools.end() ? nullptr : &*tool;
}

}  // namespace tamsel::cli
