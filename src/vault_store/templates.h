// Note templates, kept as "{name}.md" in the vault's ".tamsel/templates" folder.
//
// A template name from a caller is made into a file stem with sanitize_file_name, so names
// that differ only in characters a file name cannot hold name the same template. The two
// project templates (a product requirements outline and a bug report, in English or
// Chinese) are added once per vault when a folder is first made a project; the empty
// marker ".project-seeded" in the templates folder records that, and is never removed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace tamsel::templates {

// root/".tamsel"/"templates".
std::filesystem::path templates_dir(const std::filesystem::path& root);

// The template's text. InvalidInput "empty template name" for a blank name, NotFound with
// the name as given when there is no such template, Io when it cannot be read as UTF-8.
Result<std::string> read_template_file(const std::filesystem::path& root, std::string_view name);

// Replaces (or creates) the template. InvalidInput "empty template name" for a blank name,
// Other "templates: {system error}" when the folder cannot be made, Io when the file
// cannot be written.
Result<void> write_template_file(const std::filesystem::path& root, std::string_view name, std::string_view text);

// The names of the templates, in byte order; empty when the folder cannot be listed.
std::vector<std::string> list_template_names(const std::filesystem::path& root);

// Writes the PRD and bug-report templates of the language, leaving any existing template
// of those names alone, then the marker; does nothing once the marker exists. A failure
// (Io) leaves the marker unwritten, so the seeding is tried again next time.
Result<void> seed_project_templates(const std::filesystem::path& root, bool chinese);

}  // namespace tamsel::templates
