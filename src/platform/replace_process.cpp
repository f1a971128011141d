#include "platform/replace_process.h"

#include <unistd.h>

#include <cerrno>

namespace tamsel::platform {

Result<void> replace_process(const std::filesystem::path& program, const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  pointers.reserve(argv.size() + 1);
  for (const std::string& a : argv) pointers.push_back(const_cast<char*>(a.c_str()));
  pointers.push_back(nullptr);
  ::execv(program.c_str(), pointers.data());
  return fail(AppError::io_errno(errno));
}

}  // namespace tamsel::platform
