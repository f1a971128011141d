#include "links/graph.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_set>

#include "links/backlinks.h"
#include "records/json_writer.h"
#include "records/orderings.h"
#include "base/text.h"
#include "base/unicode.h"
#include "vault_store/note_scan.h"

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
  void add(std::uint32_t target) {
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
  std::vector<std::uint32_t> take() { return std::move(order_); }

 private:
  std::vector<std::uint32_t> order_;
  std::unordered_set<std::uint32_t> seen_;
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

void graph_key_index(GraphIndex& index, std::span<const std::string> sorted_rels) {
  index.by_key.reserve(sorted_rels.size());
  index.by_name.reserve(sorted_rels.size());
  for (std::size_t i = 0; i < sorted_rels.size(); ++i) {
    std::string key = note_key_of(sorted_rels[i]);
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

void LinkStems::add(std::string_view stem, bool in_text) {
  const char* end = stem.data() + stem.size();
  if (in_text && !stem.empty() && end == shared_end_ && stem.size() <= shared_size_) {
    spans_.push_back(Span{shared_start_ + shared_size_ - stem.size(), stem.size()});
    return;
  }
  const std::size_t start = bytes_.size();
  bytes_.append(stem);
  spans_.push_back(Span{start, stem.size()});
  if (in_text) {
    shared_end_ = end;
    shared_start_ = start;
    shared_size_ = stem.size();
  }
}

void LinkStems::done() {
  shared_end_ = nullptr;
  bytes_.shrink_to_fit();
  spans_.shrink_to_fit();
}

GraphNotes graph_read(const std::filesystem::path& root) {
  struct Read {
    std::string rel;
    LinkStems stems;
  };
  std::vector<Read> read = vault_store::scan_walk<Read>(
      vault_store::ScanFrom::vault(root), [](const vault_store::NoteText& note) -> std::optional<Read> {
        Read out{note.file.rel, {}};
        if (note.valid_utf8) {
          graph_link_stems(note.text, [&](std::string_view stem) {
            // A decoded Markdown path is a string of its own, not a piece of the text.
            const std::less_equal<const char*> at_most;
            const bool in_text =
                at_most(note.text.data(), stem.data()) && at_most(stem.data() + stem.size(), note.text.data() + note.text.size());
            out.stems.add(stem, in_text);
          });
        }
        out.stems.done();
        return out;
      });
  // Walk order, then by rel: notes whose rels compare equal keep the order the walk met them.
  std::vector<std::size_t> order(read.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return records::text_less(read[a].rel, read[b].rel); });
  GraphNotes notes;
  notes.rels.reserve(read.size());
  notes.stems.reserve(read.size());
  for (const std::size_t i : order) {
    notes.rels.push_back(std::move(read[i].rel));
    notes.stems.push_back(std::move(read[i].stems));
  }
  return notes;
}

std::vector<GraphNode> graph_nodes(std::span<const std::string> sorted_rels) {
  std::vector<GraphNode> nodes;
  nodes.reserve(sorted_rels.size());
  for (const std::string& rel : sorted_rels) nodes.push_back(GraphNode{rel, std::string(note_link_name(rel))});
  return nodes;
}

namespace {

// The notes of a vault sorted by rel, and for each the notes (indexes) its links resolve to,
// each once, in the order of the first link to it.
struct ResolvedGraph {
  std::vector<std::string> rels;
  std::vector<std::vector<std::uint32_t>> targets;  // by note
};

ResolvedGraph resolve_graph(const std::filesystem::path& root) {
  GraphNotes notes = graph_read(root);
  GraphIndex index;
  graph_key_index(index, notes.rels);
  ResolvedGraph graph;
  graph.targets.reserve(notes.rels.size());
  std::string lowered;
  for (std::size_t self = 0; self < notes.rels.size(); ++self) {
    Targets found;
    // Stems too long for any key resolve by the segment before their end alone, and the wiki
    // targets of "[[[[...x]]" are kept as pieces of the one before them, sharing its end:
    // that answer is kept for the next. (Two long stems ending at one place hold the same
    // segment there, as far back as any name reaches.)
    const char* long_end = nullptr;
    std::size_t long_target = kNone;
    notes.stems[self].for_each([&](std::string_view stem) {
      const char* end = stem.data() + stem.size();
      const bool is_long = stem.size() > kLowerShrink * index.longest_key;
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
      if (target != kNone && target != self) found.add(static_cast<std::uint32_t>(target));
    });
    graph.targets.push_back(found.take());
    notes.stems[self] = LinkStems{};
  }
  graph.rels = std::move(notes.rels);
  return graph;
}

}  // namespace

Result<LinkGraph> build_link_graph(const std::filesystem::path& root) {
  const ResolvedGraph resolved = resolve_graph(root);
  LinkGraph graph;
  graph.nodes = graph_nodes(resolved.rels);
  std::size_t total = 0;
  for (const auto& to : resolved.targets) total += to.size();
  graph.edges.reserve(total);
  for (std::size_t from = 0; from < resolved.targets.size(); ++from) {
    for (const std::uint32_t to : resolved.targets[from]) {
      graph.edges.push_back(GraphEdge{resolved.rels[from], resolved.rels[to]});
    }
  }
  return graph;
}

Result<std::string> link_graph_json(const std::filesystem::path& root) {
  const ResolvedGraph resolved = resolve_graph(root);
  const std::vector<std::string>& notes = resolved.rels;  // by rel

  // Each rel and title is escaped once, into one text; the answer is then put together from
  // its pieces in room made for it at once, so no string is made per edge and the answer is
  // not moved as it grows.
  std::string escaped;
  std::size_t plain = 0;
  for (const std::string& rel : notes) plain += 2 * rel.size() + 4;
  escaped.reserve(plain);
  std::vector<std::size_t> ends;  // per note: the end of its rel, then of its title
  ends.reserve(2 * notes.size());
  for (const std::string& rel : notes) {
    json::append_string(escaped, rel);
    ends.push_back(escaped.size());
    json::append_string(escaped, note_link_name(rel));
    ends.push_back(escaped.size());
  }
  const auto rel_of = [&](std::size_t i) {
    const std::size_t from = i == 0 ? 0 : ends[2 * i - 1];
    return std::string_view(escaped).substr(from, ends[2 * i] - from);
  };
  const auto title_of = [&](std::size_t i) {
    return std::string_view(escaped).substr(ends[2 * i], ends[2 * i + 1] - ends[2 * i]);
  };

  constexpr std::string_view kNodes = R"({"nodes":[)";
  constexpr std::string_view kRel = R"({"rel":)";
  constexpr std::string_view kTitle = R"(,"title":)";
  constexpr std::string_view kEdges = R"(],"edges":[)";
  constexpr std::string_view kFrom = R"({"from":)";
  constexpr std::string_view kTo = R"(,"to":)";
  constexpr std::string_view kEnd = "]}";

  std::size_t edge_count = 0;
  std::size_t size = kNodes.size() + escaped.size() + notes.size() * (kRel.size() + kTitle.size() + 2) + kEdges.size() +
                     kEnd.size();
  for (std::size_t from = 0; from < notes.size(); ++from) {
    const std::size_t from_size = rel_of(from).size();
    for (const std::uint32_t to : resolved.targets[from]) {
      size += kFrom.size() + from_size + kTo.size() + rel_of(to).size() + 2;
      ++edge_count;
    }
  }
  // Each list's items but its first have a comma before them; the size above counted one per item.
  size -= notes.empty() ? 0 : 1;
  size -= edge_count == 0 ? 0 : 1;

  std::string out;
  out.reserve(size);
  out += kNodes;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    if (i > 0) out += ',';
    out += kRel;
    out += rel_of(i);
    out += kTitle;
    out += title_of(i);
    out += '}';
  }
  out += kEdges;
  bool first = true;
  for (std::size_t from = 0; from < notes.size(); ++from) {
    for (const std::uint32_t to : resolved.targets[from]) {
      if (!first) out += ',';
      first = false;
      out += kFrom;
      out += rel_of(from);
      out += kTo;
      out += rel_of(to);
      out += '}';
    }
  }
  out += kEnd;
  return out;
}

}  // namespace tamsel
