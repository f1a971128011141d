// The records that carry the vault store's results and the small results of the other
// parts to the web interface (compact JSON text) and to agents (JSON values), with their
// members in the order they are written. Reading and writing come from json_codec.h:
// json::to_compact(record), json::to_value(record).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/error.h"
#include "records/enums.h"
#include "records/json_codec.h"

namespace tamsel {

// The JSON value of a failed command: {kind, message}.
nlohmann::json app_error_to_value(const AppError& err);

// One note or folder of the note tree. A note has no children list at all; a folder has
// one, possibly empty.
struct TreeNode {
  std::string name;
  std::string rel;
  NodeKind kind = NodeKind::Note;
  std::optional<std::vector<TreeNode>> children;
  std::int64_t modifiedMs = 0;
  friend bool operator==(const TreeNode&, const TreeNode&) = default;
};

// One note that a move or rename relocated.
struct PathChange {
  std::string from;
  std::string to;
  friend bool operator==(const PathChange&, const PathChange&) = default;
};

// The answer of a move or rename.
struct MoveResult {
  std::string next;
  std::vector<PathChange> rewrites;
  std::vector<std::string> files;
  friend bool operator==(const MoveResult&, const MoveResult&) = default;
};

// One history snapshot of a note; `agent` is left out when no agent wrote that version.
struct HistoryEntry {
  std::int64_t timestamp = 0;
  std::int64_t size = 0;
  std::optional<std::string> agent;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

// The beginning of a note, for previews.
struct NoteHead {
  std::string rel;
  std::string text;
  friend bool operator==(const NoteHead&, const NoteHead&) = default;
};

// An asset file that nothing refers to.
struct UnusedAsset {
  std::string name;
  std::int64_t size = 0;
  friend bool operator==(const UnusedAsset&, const UnusedAsset&) = default;
};

// The latest agent write of a note.
struct AgentWrite {
  std::string rel;
  std::string agent;
  std::int64_t at = 0;
  friend bool operator==(const AgentWrite&, const AgentWrite&) = default;
};

// A note's text before and after an agent's write.
struct TaskChange {
  std::string rel;
  std::optional<std::string> before;
  std::optional<std::string> after;
  friend bool operator==(const TaskChange&, const TaskChange&) = default;
};

// The pending print or export job. A margin that is not finite is written as null.
struct PrintJob {
  std::uint64_t id = 0;
  std::string markdown;
  std::string vaultRoot;
  std::optional<double> pageMarginMm;
  friend bool operator==(const PrintJob&, const PrintJob&) = default;
};

struct RichText {
  std::string html;
  std::string plain;
  friend bool operator==(const RichText&, const RichText&) = default;
};

// A deep link resolved for the web interface: a union tagged by `kind`.
struct OpenLink {
  enum class Kind : std::uint8_t { Note, Folder, Search, Invalid };
  Kind kind = Kind::Invalid;
  std::string rel;                  // Note, Folder
  std::optional<std::string> text;  // Note
  std::string query;                // Search
  std::string reason;               // Invalid
  friend bool operator==(const OpenLink&, const OpenLink&) = default;
};

struct ImageData {
  std::string data;  // a data URL
  std::string extension;
  friend bool operator==(const ImageData&, const ImageData&) = default;
};

// The recent traffic of the local MCP server.
struct McpActivity {
  std::string lastClient;
  std::uint64_t lastSeenMs = 0;
  std::uint64_t sessions = 0;
  friend bool operator==(const McpActivity&, const McpActivity&) = default;
};

// A vault of another note application found for import.
struct ImportSource {
  SourceKind kind = SourceKind::Markdown;
  std::string name;
  std::string path;
  std::uint64_t notes = 0;
  friend bool operator==(const ImportSource&, const ImportSource&) = default;
};

}  // namespace tamsel

namespace tamsel::json {

template <>
struct RecordTraits<TreeNode> {
  static constexpr std::string_view name = "TreeNode";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("name", &TreeNode::name), field("rel", &TreeNode::rel), field("kind", &TreeNode::kind),
                 field("children", &TreeNode::children, kOmitWhenAbsent),
                 field("modifiedMs", &TreeNode::modifiedMs)};
};
template <>
struct RecordTraits<PathChange> {
  static constexpr std::string_view name = "PathChange";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("from", &PathChange::from), field("to", &PathChange::to)};
};
template <>
struct RecordTraits<MoveResult> {
  static constexpr std::string_view name = "MoveResult";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("next", &MoveResult::next), field("rewrites", &MoveResult::rewrites),
                                            field("files", &MoveResult::files)};
};
template <>
struct RecordTraits<HistoryEntry> {
  static constexpr std::string_view name = "HistoryEntry";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("timestamp", &HistoryEntry::timestamp),
                                            field("size", &HistoryEntry::size),
                                            field("agent", &HistoryEntry::agent, kOmitWhenAbsent)};
};
template <>
struct RecordTraits<NoteHead> {
  static constexpr std::string_view name = "NoteHead";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &NoteHead::rel), field("text", &NoteHead::text)};
};
template <>
struct RecordTraits<UnusedAsset> {
  static constexpr std::string_view name = "UnusedAsset";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("name", &UnusedAsset::name), field("size", &UnusedAsset::size)};
};
template <>
struct RecordTraits<AgentWrite> {
  static constexpr std::string_view name = "AgentWrite";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("rel", &AgentWrite::rel), field("agent", &AgentWrite::agent), field("at", &AgentWrite::at)};
};
template <>
struct RecordTraits<TaskChange> {
  static constexpr std::string_view name = "TaskChange";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("rel", &TaskChange::rel), field("before", &TaskChange::before),
                                            field("after", &TaskChange::after)};
};
template <>
struct RecordTraits<PrintJob> {
  static constexpr std::string_view name = "PrintJob";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("id", &PrintJob::id), field("markdown", &PrintJob::markdown),
                 field("vaultRoot", &PrintJob::vaultRoot), field("pageMarginMm", &PrintJob::pageMarginMm)};
};
template <>
struct RecordTraits<RichText> {
  static constexpr std::string_view name = "RichText";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("html", &RichText::html), field("plain", &RichText::plain)};
};
template <>
struct RecordTraits<ImageData> {
  static constexpr std::string_view name = "ImageData";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("data", &ImageData::data), field("extension", &ImageData::extension)};
};
template <>
struct RecordTraits<McpActivity> {
  static constexpr std::string_view name = "McpActivity";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("lastClient", &McpActivity::lastClient), field("lastSeenMs", &McpActivity::lastSeenMs),
                 field("sessions", &McpActivity::sessions)};
};
template <>
struct RecordTraits<ImportSource> {
  static constexpr std::string_view name = "ImportSource";
  static constexpr bool has_defaults = false;
  static constexpr auto fields = std::tuple{field("kind", &ImportSource::kind), field("name", &ImportSource::name),
                                            field("path", &ImportSource::path), field("notes", &ImportSource::notes)};
};

// OpenLink is a union: `kind` first, then the members of its variant.
template <>
struct Codec<OpenLink> {
  static void write(Writer& w, const OpenLink& link);
  static nlohmann::json to_value(const OpenLink& link);
};

}  // namespace tamsel::json
