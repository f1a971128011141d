/*
 * Turns the shell's callback dialogs into calls that return the user's choice, and turns a chosen
 * location into a local path. Each dialog function fills in a request, passes it to
 * `show_and_wait` and takes an empty list of paths as a cancel. The location parser stands apart
 * from the dialogs and works on the text alone.
 */
#include "commands/dialogs.h"

#include <future>
#include <memory>

#include "base/text.h"

namespace tamsel::commands {

namespace {

// Blocks until the shell calls back with the answer, which has to happen exactly once: a second
// `set_value` throws. The promise is shared with the callback so that it outlives this frame if
// `get` returns while `set_value` is still finishing.
shell::DialogAnswer show_and_wait(const AppHandle& app, shell::DialogRequest request) {
  auto answered = std::make_shared<std::promise<shell::DialogAnswer>>();
  std::future<shell::DialogAnswer> answer = answered->get_future();
  app.shell().show_dialog(std::move(request), [answered](shell::DialogAnswer a) { answered->set_value(std::move(a)); });
  return answer.get();
}

std::string lower(std::string_view text) {
  std::string out;
  text::ascii_lower_into(out, text);
  return out;
}

std::optional<std::string> first_path(shell::DialogAnswer answer) {
  if (answer.paths.empty()) return std::nullopt;
  return std::move(answer.paths.front());
}

}  // namespace

std::optional<std::string> save_dialog_blocking(const AppHandle& app, std::string name) {
  shell::DialogRequest request;
  request.kind = shell::DialogRequest::Kind::Save;
  request.default_name = std::move(name);
  return first_path(show_and_wait(app, std::move(request)));
}

std::optional<std::vector<std::string>> markdown_file_dialog_blocking(const AppHandle& app) {
  shell::DialogRequest request;
  request.kind = shell::DialogRequest::Kind::Open;
  request.multiple = true;
  request.filters = {{"Markdown", {"md", "markdown"}}};
  shell::DialogAnswer answer = show_and_wait(app, std::move(request));
  // A cancel becomes none, so a caller that gets a list has at least one path in it.
  if (answer.paths.empty()) return std::nullopt;
  return std::move(answer.paths);
}

std::optional<std::string> folder_dialog_blocking(const AppHandle& app) {
  shell::DialogRequest request;
  request.kind = shell::DialogRequest::Kind::PickFolder;
  return first_path(show_and_wait(app, std::move(request)));
}

std::optional<std::string> new_vault_dialog_blocking(const AppHandle& app) {
  return save_dialog_blocking(app, "Tamsel Vault");
}

Result<std::filesystem::path> dialog_location_to_path(const std::string& location) {
  const auto refused = [] { return std::unexpected(AppError::invalid_path("URL is not a valid path")); };
  if (location.starts_with('/')) return std::filesystem::path(location);
  // A URL's scheme and host are compared without letter case.
  std::string_view rest = location;
  if (rest.size() < 5 || lower(rest.substr(0, 5)) != "file:") return refused();
  rest.remove_prefix(5);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    // Only this machine: an empty host or "localhost".
    const std::string_view host = rest.substr(0, rest.find('/'));
    if (!host.empty() && lower(host) != "localhost") return refused();
    // Only the host goes and its slash stays: "//LocalHost/tmp/x" leaves "/tmp/x".
    rest.remove_prefix(host.size());
  }
  if (!rest.starts_with('/')) return refused();
  // A query or fragment is no part of the file's name ("#" and "?" in names are escaped).
  rest = rest.substr(0, rest.find_first_of("?#"));
  // Decoded to bytes as they are: a name that is not UTF-8 is still the file's name.
  std::string path;
  // Decoding comes after the cut at "?" and "#", so escaped ones stay in the name: "a%23b?q" gives
  // "a#b".
  for (std::size_t i = 0; i < rest.size(); ++i) {
    // An escape needs two hex digits after it; otherwise the "%" is kept as it stands, as in
    // "/tmp/100%".
    if (rest[i] == '%' && i + 2 < rest.size() && text::hex_value(rest[i + 1]) >= 0 &&
        text::hex_value(rest[i + 2]) >= 0) {
      // "%20" gives 2 * 16 + 0 = 32, a space.
      path.push_back(static_cast<char>(text::hex_value(rest[i + 1]) * 16 + text::hex_value(rest[i + 2])));
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  // Checked after decoding, since "%00" becomes a zero byte only there, and system calls would end
  // the name at it.
  if (path.find('\0') != std::string::npos) return refused();
  return std::filesystem::path(path);
}

}  // namespace tamsel::commands
