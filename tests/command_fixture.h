// The desktop application without a display, for tests of the page's commands: the headless
// shell with its main window, the managed states, the services over a per-user folder in a
// fresh temporary folder, and the command bridge with the real registry. `call` sends one
// call as the page of `label` would and waits for its answer.
#pragma once

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "commands/dispatch.h"
#include "commands/registry.h"
#include "platform/clock.h"
#include "shell/app_state.h"
#include "shell/headless_shell.h"
#include "test_util.h"
#include "user_folder/settings_store.h"
#include "user_folder/usage.h"

namespace tamsel::test {

class CommandFixture : public ::testing::Test {
 protected:
  CommandFixture()
      : env_(env_of({{"APPDATA", (dir_.path() / "appdata").string()}, {"HOME", (dir_.path() / "home").string()}})),
        clock_(1'700'000'000'000),
        settings_(env_, clock_, diagnostics_),
        usage_(env_, clock_),
        services_{clock_, env_, settings_, usage_},
        context_(shell::build_generated_context(shell::embedded_assets())),
        shell_(context_),
        app_(shell_, states_, services_),
        dispatcher_(std::make_unique<commands::Dispatcher>(app_, commands::command_registry())) {
    // Nothing is shown in a real file manager from a test.
    services_.reveal = [](const std::filesystem::path&) -> Result<void> { return {}; };
    (void)shell_.create_window(shell::main_window_config());
    shell_.set_invoke_handler(dispatcher_->handler());
  }
  ~CommandFixture() override { dispatcher_.reset(); }

  // One call of the page of `label` with `args` as JSON text.
  shell::HeadlessShell::Answer call(std::string_view command, std::string_view args = "{}",
                                    std::string_view label = "main") {
    return shell_.call(label, command, args);
  }

  // The per-user folder of this fixture's environment.
  std::filesystem::path app_folder() const { return dir_.path() / "appdata" / "app.tamsel"; }

  TempDir dir_;
  platform::Env env_;
  platform::FixedClock clock_;
  std::ostringstream diagnostics_;
  SettingsStore settings_;
  usage::UsageCounter usage_;
  AppServices services_;
  shell::ApplicationContext context_;
  shell::HeadlessShell shell_;
  ManagedStates states_;
  AppHandle app_;
  std::unique_ptr<commands::Dispatcher> dispatcher_;
};

}  // namespace tamsel::test
