// The texts of the guide notes and of the agent guide files. They are kept as files under
// resources/ and compiled in byte for byte: the build writes their bytes into a generated
// source (cmake/embed_resources.cmake) and writes it again when one of them changes.
//
// A resource is named by its path below resources/, '/' between folders:
// "guide/en/Welcome.md", "guide/zh-CN/练习场.md", "agent_guide/AGENTS.md".
#pragma once

#include <span>
#include <string_view>

namespace tamsel::guide {

struct Resource {
  std::string_view name;
  std::string_view bytes;
};

// Every resource, in ascending byte order of names.
std::span<const Resource> resources();

// The bytes of the resource `name`; empty when there is none.
std::string_view resource(std::string_view name);

}  // namespace tamsel::guide
