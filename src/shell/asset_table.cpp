/*
 * Looks up embedded files by binary search over the sorted entries and decompresses them on
 * request, and gathers script hashes for a page. The table only views its data through spans, so
 * the arrays behind them must outlive it.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <algorithm>

namespace tamsel::shell {

const AssetEntry* AssetTable::find(std::string_view path) const {
  // Finds the first entry not less than the path, which may be a later path or the end, so
  // equality is tested next.
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                                   [](const AssetEntry& e, std::string_view p) { return e.path < p; });
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  std::string out(entry->size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult r = BrotliDecoderDecompress(
      entry->compressed_size, entry->data, &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  // A stream shorter than the recorded size still decodes successfully, so the byte count is
  // compared too.
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry->size) return std::nullopt;
  return out;
}

std::vector<ScriptHash> AssetTable::script_hashes(std::string_view page) const {
  std::vector<ScriptHash> out(script_hashes_.begin(), script_hashes_.end());
  for (const PageHashes& p : pages_) {
    if (p.page == page) out.insert(out.end(), p.hashes.begin(), p.hashes.end());
  }
  return out;
}

}  // namespace tamsel::shell
