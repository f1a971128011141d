// The link graph of a vault: every note as a node, and an edge from a note to each other
// note that one of its links resolves to, read afresh from the vault on each call.
//
// A link resolves by its note key when a note has that key, else by the last segment of the
// key when exactly one note has that name; a heading after '#' in a wiki link is dropped.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "records/analysis_records.h"

namespace tamsel {

// Calls visit(stem) for each link of the text, in the order they stand: line by line, the
// Markdown links of a line first (the decoded note path of each destination that gives
// one), then its wiki links (each target trimmed and cut at its first '#'; an empty one
// gives nothing). `stem` is without ".md" and not yet lower-cased: lower-cased, it is the
// link's key. Linear in the text's length however the links overlap; the stems of
// overlapping wiki links ("[[[[...x]]") can together be far longer than the text, so a
// visitor should not copy or lower-case each long one (graph_resolve lower-cases none, and
// LinkStems keeps a stem that ends where the one before it ends as a piece of that one).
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

// Fills the key index and the name index (with graph_map_insert) from the sorted rels.
void graph_key_index(GraphIndex& index, std::span<const std::string> sorted_rels);
// The list of the name key in the name index, made when missing.
std::vector<std::size_t>& graph_map_insert(GraphIndex& index, const std::string& name_key);
// The note a link stem resolves to, or none (SIZE_MAX).
std::size_t graph_resolve(const GraphIndex& index, std::string_view stem);

// The link stems of one note, as graph_link_stems gives them, kept after its text is gone
// (the links of every note are read before any can be resolved, since a link may name a
// note read later). In memory linear in the text's length: a stem of the text that ends
// where the stem before it ends is kept as the end of that one, as overlapping wiki links
// do.
class LinkStems {
 public:
  // `in_text`: the stem is a piece of the note's text, which stays alive until done().
  void add(std::string_view stem, bool in_text);
  // Ends the adding (the text may go) and gives back spare room.
  void done();
  // Calls fn(stem) for each stem in the order added; stems kept as pieces of another end
  // at the same address as that one.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (const Span& span : spans_) fn(std::string_view(bytes_).substr(span.start, span.size));
  }

 private:
  struct Span {
    std::size_t start = 0;
    std::size_t size = 0;
  };
  std::string bytes_;
  std::vector<Span> spans_;
  const char* shared_end_ = nullptr;  // the end, in the text, of the last stem of the text
  std::size_t shared_start_ = 0;      // and where it is kept
  std::size_t shared_size_ = 0;
};

// The notes of a vault sorted by rel in byte order (ties in walk order), each with its link
// stems: read in one walk, through the batched reads of the note scan.
struct GraphNotes {
  std::vector<std::string> rels;
  std::vector<LinkStems> stems;  // by note
};
GraphNotes graph_read(const std::filesystem::path& root);

// One node per note: its rel and its note name.
std::vector<GraphNode> graph_nodes(std::span<const std::string> sorted_rels);

// The whole graph: nodes by rel in byte order; edges by their `from` in that order, and for
// one `from` in the order of its first link to each target. One edge per ordered pair; a
// note's links to itself make none. Each note is read once; notes that are not UTF-8 count
// as empty (and are still nodes).
Result<LinkGraph> build_link_graph(const std::filesystem::path& root);
// The same graph as compact JSON, byte for byte as link_graph_to_json writes it, made without
// a string per node or edge: the answer of the link_graph command.
Result<std::string> link_graph_json(const std::filesystem::path& root);

}  // namespace tamsel
