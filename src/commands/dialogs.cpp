#include "commands/dialogs.h"

#include <future>
#include <memory>

#include "base/text.h"

namespace tamsel::commands {

namespace {

shell::DialogAnswer show_and_wait(const AppHandle& app, shell::DialogRequest request) {
  auto answered = std::make_shared<std::promise<shell::DialogAnswer>>();
  std::future<shell::DialogAnswer> answer = answered->get_future();
  app.shell().show_dialog(std::move(request), [answered](shell::DialogAnswer a) { answered->set_value(std::move(a)); });
  return answer.get();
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
  constexpr std::string_view kFileScheme = "file://";
  if (location.starts_with('/')) return std::filesystem::path(location);
  if (location.starts_with(kFileScheme)) {
    std::string_view rest = std::string_view(location).substr(kFileScheme.size());
    // Only this machine: an empty host or "localhost".
    if (rest.starts_with("localhost/")) rest.remove_prefix(std::string_view("localhost").size());
    if (rest.starts_with('/')) return std::filesystem::path(text::percent_decode(rest));
  }
  return std::unexpected(AppError::invalid_path("URL is not a valid path"));
}

}  // namespace tamsel::commands
