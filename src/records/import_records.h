// What an import of another application's notes answers: how many notes, images and other
// files it brought in, under which new folder, and how many links found no imported copy.
// (The candidates offered for import are ImportSource in vault_records.h.)
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "records/json_codec.h"

namespace tamsel {

struct ImportReport {
  std::string folder;  // rel of the new folder the notes went into
  std::uint64_t notes = 0;
  std::uint64_t images = 0;
  std::uint64_t files = 0;
  std::uint64_t unresolved = 0;
  friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

}  // namespace tamsel

namespace tamsel::json {

template <>
struct RecordTraits<ImportReport> {
  static constexpr std::string_view name = "ImportReport";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("folder", &ImportReport::folder), field("notes", &ImportReport::notes),
                 field("images", &ImportReport::images), field("files", &ImportReport::files),
                 field("unresolved", &ImportReport::unresolved)};
};

}  // namespace tamsel::json
