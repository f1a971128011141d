#include "vault_setup/guide_resources.h"

#include <algorithm>

namespace tamsel::guide {

// resources() is defined in the source the build generates from resources/.

std::string_view resource(std::string_view name) {
  const std::span<const Resource> all = resources();
  const auto it = std::ranges::lower_bound(all, name, {}, &Resource::name);
  return it != all.end() && it->name == name ? it->bytes : std::string_view{};
}

}  // namespace tamsel::guide
