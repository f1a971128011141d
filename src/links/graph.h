// The link graph of a vault: every note as a node, and an edge from a note to each other
// note that one of its links resolves to, read afresh from the vault on each call.
//
// A link resolves by its note key when a note has that key, else by the last segment of the
// key when exactly one note has that name; a heading after '#' in a wiki link is dropped.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"
#include "vault_store/note_scan.h"

namespace tamsel {

// Calls visit(stem) for each link of the text, in the order they stand: line by line, the
// Markdown links of a line first (the decoded note path of each destination that gives
// one), then its wiki links (each target trimmed and cut at its first '#'; an empty one
// gives nothing). `stem` is without ".md" and not yet lower-cased: lower-cased, it is the
// link's key. Linear in the text's length however the links overlap; the stems of
// overlapping wiki links ("[[[[...x]]") can together be far longer than the text, so a
// visitor should not copy or lower-case long ones (graph_resolve does neither).
void graph_link_stems(std::string_view text, const std::function<void(std::string_view stem)>& visit);

// Hashes texts so that maps keyed by std::string are searched with a std::string_view.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

// The notes by key and by name, over notes sorted by rel in byte order (indexes into them).
struct GraphIndex {
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> by_key;  // the last rel wins
  std::unordered_map<std::string, std::vector<std::size_t>, TextHash, std::equal_to<>> by_name;  // rel order
  std::size_t longest_key = 0;   // bytes of the longest key and name key: longer link texts
  std::size_t longest_name = 0;  // are never lower-cased
};

// Fills the key index and the name index (with graph_map_insert) from the sorted notes.
void graph_key_index(GraphIndex& index, const std::vector<vault_store::NoteFile>& sorted_notes);
// The list of the name key in the name index, made when missing.
std::vector<std::size_t>& graph_map_insert(GraphIndex& index, const std::string& name_key);
// The note a link stem resolves to, or none (SIZE_MAX).
std::size_t graph_resolve(const GraphIndex& index, std::string_view stem);

// The notes of the vault, sorted by rel in byte order.
std::vector<vault_store::NoteFile> graph_walk(const std::filesystem::path& root);
// One node per note: its rel and its note name.
std::vector<GraphNode> graph_nodes(const std::vector<vault_store::NoteFile>& sorted_notes);

// The whole graph: nodes by rel in byte order; edges by their `from` in that order, and for
// one `from` in the order of its first link to each target. One edge per ordered pair; a
// note's links to itself make none. Each note is read once; notes that are not UTF-8 count
// as empty (and are still nodes).
Result<LinkGraph> build_link_graph(const std::filesystem::path& root);
// The same graph as compact JSON, byte for byte as link_graph_to_json writes it, made without
// a string per node or edge: the answer of the link_graph command.
Result<std::string> link_graph_json(const std::filesystem::path& root);

}  // namespace tamsel
