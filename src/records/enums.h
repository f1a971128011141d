// Every enumeration of the system whose variants travel as fixed JSON strings, with those
// strings in variant order. Reading and writing come from json_codec.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "records/json_codec.h"

namespace tamsel {

// An enumerator's number is also the position of its string in the EnumNames below, so the values
// must run from zero without gaps. A variant added or moved here needs the same change there.
enum class Theme : std::uint8_t { System, Light, Dark };
// Default is 0 in both palettes and is written "default" in both, but the types are separate, so
// one can't be assigned to the other.
enum class LightPalette : std::uint8_t { Default, Paper, PaperTextured };
enum class DarkPalette : std::uint8_t { Default, Basalt, TokyoTechno, EarlyEmber, NeonNoir };
enum class Language : std::uint8_t { En, ZhCN };
enum class FontSize : std::uint8_t { Small, Normal, Large, Larger };
enum class LineWidth : std::uint8_t { Narrow, Medium, Wide };
enum class LineHeight : std::uint8_t { Compact, Normal, Loose };
enum class PaperSize : std::uint8_t { System, A4, Letter, A5 };
enum class PageMargins : std::uint8_t { Narrow, Normal, Wide };
enum class ImageUploadMode : std::uint8_t { Local, Custom };
// What agents may do in a vault; the order is the order of rank, least first.
enum class CliAccess : std::uint8_t { Off, ReadOnly, ReadWrite, Full };
enum class IssueStatus : std::uint8_t { Todo, Doing, Done, Canceled };
// No variant for "no priority": an absent priority is an empty optional.
enum class Priority : std::uint8_t { Urgent, High, Medium, Low };
enum class NodeKind : std::uint8_t { Folder, Note };
enum class ExportKind : std::uint8_t { Pdf, Html, Clipboard };
enum class SourceKind : std::uint8_t { Obsidian, Logseq, IaWriter, Markdown };

}  // namespace tamsel

namespace tamsel::json {

template <>
struct EnumNames<Theme> {
  // The array size is written out. Too many strings fail to compile, but too few would leave empty
  // names at the end, so raise the size and add the string together.
  static constexpr std::array<std::string_view, 3> names{"system", "light", "dark"};
};
template <>
struct EnumNames<LightPalette> {
  // Words are joined by a hyphen here, whereas CliAccess and SourceKind use camel case; the
  // strings follow no single rule that could be derived from the enumerators.
  static constexpr std::array<std::string_view, 3> names{"default", "paper", "paper-textured"};
};
template <>
struct EnumNames<DarkPalette> {
  static constexpr std::array<std::string_view, 5> names{"default", "basalt", "tokyo-techno", "early-ember",
                                                         "neon-noir"};
};
template <>
struct EnumNames<Language> {
  // read_variant_index compares exactly, so "zh-cn" would not match.
  static constexpr std::array<std::string_view, 2> names{"en", "zh-CN"};
};
template <>
struct EnumNames<FontSize> {
  static constexpr std::array<std::string_view, 4> names{"small", "normal", "large", "larger"};
};
template <>
struct EnumNames<LineWidth> {
  static constexpr std::array<std::string_view, 3> names{"narrow", "medium", "wide"};
};
template <>
struct EnumNames<LineHeight> {
  static constexpr std::array<std::string_view, 3> names{"compact", "normal", "loose"};
};
template <>
struct EnumNames<PaperSize> {
  // Lower case although the enumerators are A4 and A5: the text "A4" is not a match.
  static constexpr std::array<std::string_view, 4> names{"system", "a4", "letter", "a5"};
};
template <>
struct EnumNames<PageMargins> {
  static constexpr std::array<std::string_view, 3> names{"narrow", "normal", "wide"};
};
template <>
struct EnumNames<ImageUploadMode> {
  static constexpr std::array<std::string_view, 2> names{"local", "custom"};
};
template <>
struct EnumNames<CliAccess> {
  // Must stay in rank order with the enumeration: ReadWrite is 2 and so takes the third string,
  // "readWrite".
  static constexpr std::array<std::string_view, 4> names{"off", "readOnly", "readWrite", "full"};
};
template <>
struct EnumNames<IssueStatus> {
  // Spelled with one l; "cancelled" would be an unknown variant.
  static constexpr std::array<std::string_view, 4> names{"todo", "doing", "done", "canceled"};
};
template <>
struct EnumNames<Priority> {
  // The most pressing comes first, so a smaller number means a higher priority: Urgent is 0, Low
  // is 3.
  static constexpr std::array<std::string_view, 4> names{"urgent", "high", "medium", "low"};
};
template <>
struct EnumNames<NodeKind> {
  static constexpr std::array<std::string_view, 2> names{"folder", "note"};
};
template <>
struct EnumNames<ExportKind> {
  static constexpr std::array<std::string_view, 3> names{"pdf", "html", "clipboard"};
};
template <>
struct EnumNames<SourceKind> {
  // IaWriter is 2, giving "iaWriter" with only the first letter lowered.
  static constexpr std::array<std::string_view, 4> names{"obsidian", "logseq", "iaWriter", "markdown"};
};

}  // namespace tamsel::json
