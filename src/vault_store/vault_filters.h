// Filters for lists handed to agents: each drops the records whose `rel` the on-disk vault
// check refuses (reached through a link that leads out of the vault), keeping the order of
// the others.
#pragma once

#include <filesystem>
#include <vector>

#include "records/analysis_records.h"
#include "records/vault_records.h"
#include "vault_store/paths.h"

namespace tamsel {

// Drops, at every depth, the nodes whose `rel` the on-disk vault check refuses; a refused
// folder goes with its whole subtree, a kept folder left without children stays. For the
// note listings handed to agents.
inline void retain_nodes_inside_vault(const std::filesystem::path& root, std::vector<TreeNode>& nodes) {
  vault_store::retain_inside_vault(root, nodes, [](const TreeNode& n) -> const std::string& { return n.rel; });
  for (TreeNode& node : nodes) {
    if (node.children) retain_nodes_inside_vault(root, *node.children);
  }
}

inline void retain_tasks_inside_vault(const std::filesystem::path& root, std::vector<TaskItem>& items) {
  vault_store::retain_inside_vault(root, items, [](const TaskItem& t) -> const std::string& { return t.rel; });
}
inline void retain_search_hits_inside_vault(const std::filesystem::path& root, std::vector<SearchHit>& hits) {
  vault_store::retain_inside_vault(root, hits, [](const SearchHit& h) -> const std::string& { return h.rel; });
}
inline void retain_projects_inside_vault(const std::filesystem::path& root, std::vector<ProjectSummary>& projects) {
  vault_store::retain_inside_vault(root, projects,
                                   [](const ProjectSummary& p) -> const std::string& { return p.rel; });
}
inline void retain_backlinks_inside_vault(const std::filesystem::path& root, std::vector<Backlink>& backlinks) {
  vault_store::retain_inside_vault(root, backlinks, [](const Backlink& b) -> const std::string& { return b.rel; });
}
inline void retain_issues_inside_vault(const std::filesystem::path& root, std::vector<Issue>& issues) {
  vault_store::retain_inside_vault(root, issues, [](const Issue& i) -> const std::string& { return i.rel; });
}

}  // namespace tamsel
