// One heading of a document handed to the print step: its text and the index of its
// parent heading. Read from command arguments in object form or as [text, parent].
#pragma once

#include <cstdint>
#include <string>
#include <tuple>

#include "records/json_codec.h"

namespace tamsel {

struct OutlineEntry {
  std::string text;
  std::int64_t parent = 0;
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

}  // namespace tamsel

template <>
struct tamsel::json::RecordTraits<tamsel::OutlineEntry> {
  static constexpr std::string_view name = "OutlineEntry";
  static constexpr bool has_defaults = false;
  static constexpr auto fields =
      std::tuple{field("text", &OutlineEntry::text), field("parent", &OutlineEntry::parent)};
};
