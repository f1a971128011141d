#include "links/graph.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "links/backlinks.h"
#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"

namespace tamsel {

namespace {

constexpr std::size_t kNone = SIZE_MAX;

std::string_view after_last_slash(std::string_view text) {
  const std::size_t slash = text.rfind('/');
  return slash == std::string_view::npos ? text : text.substr(slash + 1);
}

// The notes (indexes) a note's links resolve to, each once, in the order of the first link
// to it.
class Targets {
 public:
  void add(std::size_t target) {
    // Notes hold few distinct targets; a set takes over only for the rare note with many.
    constexpr std::size_t kLinearLimit = 16;
    if (order_.size() < kLinearLimit) {
      if (std::find(order_.begin(), order_.end(), target) != order_.end()) return;
    } else {
      if (seen_.empty()) seen_.insert(order_.begin(), order_.end());
      if (!seen_.insert(target).second) return;
    }
    order_.push_back(target);
  }
  std::vector<std::size_t> take() { return std::move(order_); }

 private:
  std::vector<std::size_t> order_;
  std::unordered_set<std::size_t> seen_;
};

}  // namespace

void graph_link_stems(std::string_view text, const std::function<void(std::string_view stem)>& visit) {
  text::for_each_line(text, [&](std::string_view line) {
    // Most lines hold no link at all; they are passed over without making any list.
    if (line.find(']') == std::string_view::npos) return;
    if (line.find("](") != std::string_view::npos) {
      for (const std::string_view destination : markdown_link_destinations(line)) {
        const std::optional<std::string> path = note_link_path(destination);
        if (path) visit(strip_md_suffix(*path));
      }
    }
    if (line.find("[[") == std::string_view::npos) return;
    // Targets that share an end may all hold the same far '#': the next '#' is searched
    // again only once the targets have moved past it.
    std::size_t hash = 0;
    bool hash_known = false;
    for_each_trimmed_wiki_link_target(line, [&](std::string_view target) {
      if (target.empty()) return false;
      const auto start = static_cast<std::size_t>(target.data() - line.data());
      if (!hash_known || (hash != std::string_view::npos && hash < start)) {
        hash = line.find('#', start);
        hash_known = true;
      }
      const std::string_view cut =
          hash == std::string_view::npos ? target : target.substr(0, std::min(hash - start, target.size()));
      if (!cut.empty()) visit(strip_md_suffix(cut));
      return false;
    });
  });
}

std::vector<std::size_t>& graph_map_insert(GraphIndex& index, const std::string& name_key) {
  auto found = index.by_name.find(name_key);
  if (found == index.by_name.end()) found = index.by_name.emplace(name_key, std::vector<std::size_t>{}).first;
  return found->second;
}

void graph_key_index(GraphIndex& index, const std::vector<vault_store::NoteFile>& sorted_notes) {
  for (std::size_t i = 0; i < sorted_notes.size(); ++i) {
    std::string key = note_key_of(sorted_notes[i].rel);
    const std::string name_key(after_last_slash(key));
    index.longest_key = std::max(index.longest_key, key.size());
    index.longest_name = std::max(index.longest_name, name_key.size());
    index.by_key.insert_or_assign(std::move(key), i);
    graph_map_insert(index, name_key).push_back(i);
  }
}

namespace {

// The text lower-cased into `out`, whose room is kept from one call to the next.
void lower_into(std::string& out, std::string_view text) {
  if (!unicode::is_ascii(text)) {
    out = unicode::to_lower(text);
    return;
  }
  text::ascii_lower_into(out, text);
}

// graph_resolve with a buffer for the lower-cased key.
std::size_t resolve_with(const GraphIndex& index, std::string_view stem, std::string& lowered) {
  std::string_view name;
  if (stem.size() <= kLowerShrink * index.longest_key) {
    lower_into(lowered, stem);
    if (const auto found = index.by_key.find(std::string_view(lowered)); found != index.by_key.end()) {
      return found->second;
    }
    name = after_last_slash(lowered);
  } else {
    // Too long for any key; only its last segment may still name a note. That segment is
    // looked for within the longest name's reach of the end, so a long text costs no more.
    // Lower-casing maps no character to or from '/', so the segment of the lower-cased text
    // is the lower-cased segment.
    const std::size_t reach = kLowerShrink * index.longest_name;
    const std::string_view tail = stem.substr(stem.size() - std::min(stem.size(), reach + 1));
    const std::size_t slash = tail.rfind('/');
    if (slash == std::string_view::npos) return kNone;
    lower_into(lowered, tail.substr(slash + 1));
    name = lowered;
  }
  const auto found = index.by_name.find(name);
  if (found == index.by_name.end() || found->second.size() != 1) return kNone;
  return found->second.front();
}

}  // namespace

std::size_t graph_resolve(const GraphIndex& index, std::string_view stem) {
  std::string lowered;
  return resolve_with(index, stem, lowered);
}

std::vector<vault_store::NoteFile> graph_walk(const std::filesystem::path& root) {
  std::vector<vault_store::NoteFile> notes = vault_store::list_notes(root);
  std::stable_sort(notes.begin(), notes.end(), [](const vault_store::NoteFile& a, const vault_store::NoteFile& b) {
    return records::text_less(a.rel, b.rel);
  });
  return notes;
}

std::vector<GraphNode> graph_nodes(const std::vector<vault_store::NoteFile>& sorted_notes) {
  std::vector<GraphNode> nodes;
  nodes.reserve(sorted_notes.size());
  for (const vault_store::NoteFile& note : sorted_notes) {
    nodes.push_back(GraphNode{note.rel, std::string(note_link_name(note.rel))});
  }
  return nodes;
}

Result<LinkGraph> build_link_graph(const std::filesystem::path& root) {
  const std::vector<vault_store::NoteFile> notes = graph_walk(root);
  GraphIndex index;
  graph_key_index(index, notes);

  // The indexes need only the rels, so each note's links are resolved, and its edges made,
  // as it is read.
  std::vector<std::vector<GraphEdge>> edges = vault_store::scan_notes<std::vector<GraphEdge>>(
      notes, [&](const vault_store::NoteText& note) -> std::optional<std::vector<GraphEdge>> {
        const auto self = static_cast<std::size_t>(&note.file - notes.data());
        Targets found;
        // Stems too long for any key resolve by the segment before their end alone, and the
        // wiki targets of "[[[[...x]]" all share one end: that answer is kept for the next.
        const char* long_end = nullptr;
        std::size_t long_target = kNone;
        std::string lowered;
        if (note.valid_utf8) {
          graph_link_stems(note.text, [&](std::string_view stem) {
            const char* end = stem.data() + stem.size();
            // Only stems that lie in the text itself share ends; a decoded Markdown path is a
            // string of its own whose address may be reused by the next one.
            const std::less_equal<const char*> at_most;
            const bool in_text = at_most(note.text.data(), stem.data()) && at_most(end, note.text.data() + note.text.size());
            const bool is_long = in_text && stem.size() > kLowerShrink * index.longest_key;
            std::size_t target = kNone;
            if (is_long && end == long_end) {
              target = long_target;
            } else {
              target = resolve_with(index, stem, lowered);
              if (is_long) {
                long_end = end;
                long_target = target;
              }
            }
            if (target != kNone && target != self) found.add(target);
          });
        }
        std::vector<GraphEdge> made;
        for (const std::size_t to : found.take()) made.push_back(GraphEdge{note.file.rel, notes[to].rel});
        return made;
      });

  LinkGraph graph;
  graph.nodes = graph_nodes(notes);
  std::size_t total = 0;
  for (const auto& from : edges) total += from.size();
  graph.edges.reserve(total);
  for (auto& from : edges) std::move(from.begin(), from.end(), std::back_inserter(graph.edges));
  return graph;
}

}  // namespace tamsel
