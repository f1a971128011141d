// The web interface's files, embedded in the desktop library when it is built: each a
// brotli stream under its URL path ("/index.html", "/assets/index-….js"), with the
// SHA-256 hashes of the scripts for the content security policy.
//
// The build (embed_assets.mjs) writes the table from the front-end build's output; paths
// are kept sorted, so a look-up is a binary search with no allocation. get decompresses
// afresh on every call and keeps no cache.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tamsel::shell {

struct AssetEntry {
  std::string_view path;    // URL path, from "/"
  const std::uint8_t* data;  // the brotli stream
  std::size_t compressed_size;
  std::size_t size;         // the file's size
};

enum class HashKind : std::uint8_t { Script, Style };

// "'sha256-{base64 of the digest}'"
struct ScriptHash {
  HashKind kind;
  std::string_view text;
};

// The hashes of the inline scripts and styles of one HTML page.
struct PageHashes {
  std::string_view page;
  std::span<const ScriptHash> hashes;
};

class AssetTable {
 public:
  // `entries` sorted by path in byte order.
  AssetTable(std::span<const AssetEntry> entries, std::span<const ScriptHash> script_hashes,
             std::span<const PageHashes> pages)
      : entries_(entries), script_hashes_(script_hashes), pages_(pages) {}

  // The stored entry of exactly this path (case and every byte count), or none.
  const AssetEntry* find(std::string_view path) const;
  // The file's bytes, decompressed; none for a path not in the table or a stream that
  // does not decompress to the recorded size.
  std::optional<std::string> get(std::string_view path) const;
  std::span<const AssetEntry> entries() const { return entries_; }
  // Every script hash, then the page's own inline hashes.
  std::vector<ScriptHash> script_hashes(std::string_view page) const;

 private:
  std::span<const AssetEntry> entries_;
  std::span<const ScriptHash> script_hashes_;
  std::span<const PageHashes> pages_;
};

// The table built into the program (the generated source defines it).
const AssetTable& embedded_assets();

}  // namespace tamsel::shell
