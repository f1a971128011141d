// The desktop application: the single instance, the shell with its states and hooks, the
// application context, the main window, and the event loop.
#include "app/desktop.h"

#include <chrono>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <pthread.h>

#include <csignal>

#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "commands/dispatch.h"
#include "commands/registry.h"
#include "commands/vault_commands.h"
#include "platform/clock.h"
#include "platform/graphics.h"
#include "platform/replace_process.h"
#include "platform/user_dirs.h"
#include "shell/app_config.h"
#include "shell/app_state.h"
#include "shell/asset_table.h"
#include "shell/backups.h"
#include "shell/command_table.h"
#include "shell/deep_links.h"
#include "shell/mcp_control.h"
#include "shell/opening_list.h"
#include "shell/single_instance.h"
#include "shell/usage_report.h"
#include "shell/watcher.h"
#include "shell/webkit/webkit_shell.h"

#ifdef TAMSEL_E2E_COMMANDS
namespace tamsel::e2e {
// Commands the end-to-end tests call from the page; built into test builds only.
void register_commands(shell::CommandTable& commands, const AppHandle& app);
// Commands of the end-to-end tests that run through the command bridge.
std::span<const commands::CommandEntry> bridge_commands();
// The program's clock in an automation start: the system's until a test stops it.
const platform::Clock& test_clock();
}  // namespace tamsel::e2e
#endif

namespace tamsel {

namespace {

namespace fs = std::filesystem;

constexpr int kFatalExitCode = 101;
constexpr std::size_t kContextStackBytes = 8u * 1024u * 1024u;

// Launches handed over by later starts, kept until the event loop takes them.
class LaunchInbox {
 public:
  void push(shell::Launch launch) {
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      launches_.push_back(std::move(launch));
      wake = wake_;
    }
    if (wake) wake();
  }
  void attach(std::function<void()> wake) {
    bool pending = false;
    {
      std::lock_guard lock(mutex_);
      wake_ = wake;
      pending = !launches_.empty();
    }
    if (pending) wake();
  }
  std::vector<shell::Launch> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(launches_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<shell::Launch> launches_;
  std::function<void()> wake_;
};

// Builds the application context on a thread with an 8 MiB stack and waits for it.
std::optional<shell::ApplicationContext> build_context() {
  struct Job {
    std::optional<shell::ApplicationContext> context;
    bool failed = false;
  } job;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, kContextStackBytes) != 0) {
    std::cerr << "tamsel: unable to create thread with 8MiB stack\n";
    return std::nullopt;
  }
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attr,
      +[](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        pthread_setname_np(pthread_self(), "app-context");
        try {
          job->context.emplace(shell::build_generated_context(shell::embedded_assets()));
        } catch (...) {
          job->failed = true;
        }
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attr);
  if (started != 0) {
    std::cerr << "tamsel: unable to create thread with 8MiB stack\n";
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (job.failed || !job.context) {
    std::cerr << "tamsel: the generated application context failed during its creation\n";
    return std::nullopt;
  }
  return std::move(job.context);
}

void raise_main(shell::Shell& shell) {
  if (!shell.has_window("main")) return;
  (void)shell.window_action("main", shell::WindowAction::Show);
  (void)shell.window_action("main", shell::WindowAction::Unminimize);
  (void)shell.window_action("main", shell::WindowAction::Focus);
}

// A later start handed its arguments over: a link that is its one argument is queued, its
// Markdown files open here, taken against its own working folder, and the main window
// comes forward.
void second_launch(const AppHandle& app, shell::DeepLinkFacility& deep_links, const shell::Launch& launch) {
  deep_links.offer_launch(launch.argv);
  const std::vector<std::string> args(launch.argv.empty() ? launch.argv.begin() : launch.argv.begin() + 1,
                                      launch.argv.end());
  open_markdown_args(app, args, launch.cwd);
  raise_main(app.shell());
}

// Set when the page asked for a restart: the program to run once this one has ended.
struct RestartPlan {
  std::filesystem::path program;
  std::vector<std::string> argv;
};

int run(int argc, char** argv, std::optional<RestartPlan>& restart) {
  platform::choose_web_painting();
  const std::vector<std::string> argv_list(argv, argv + argc);
  const std::vector<std::string> args(argv_list.begin() + (argc > 0 ? 1 : 0), argv_list.end());
  bool automation = false;
  for (const std::string& a : args) automation = automation || a == "--automation";
  const platform::Env env = platform::process_env();
  std::error_code ec;
  const fs::path cwd = fs::current_path(ec);

  LaunchInbox inbox;
  std::unique_ptr<shell::InstanceServer> instance;
  if (auto socket = shell::instance_socket_path(env)) {
    auto outcome = shell::InstanceServer::acquire(*socket, shell::Launch{argv_list, cwd.string()},
                                                  [&inbox](shell::Launch launch) { inbox.push(std::move(launch)); });
    if (!outcome) {
      std::cerr << "tamsel: starting without the single-instance check: " << outcome.error().message() << '\n';
    } else if (std::holds_alternative<shell::InstanceServer::Forwarded>(*outcome)) {
      return 0;
    } else if (std::holds_alternative<shell::InstanceServer::Unanswered>(*outcome)) {
      // Somebody listens on the instance socket: a second program would share its vault.
      std::cerr << "tamsel: the running Tamsel did not confirm the launch; not starting a second one\n";
      return 1;
    } else {
      instance = std::move(std::get<std::unique_ptr<shell::InstanceServer>>(*outcome));
    }
  }

  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "tamsel: cannot open a display; the desktop application needs one (DISPLAY or WAYLAND_DISPLAY)\n";
    return 1;
  }

  std::optional<shell::ApplicationContext> context = build_context();
  if (!context) return kFatalExitCode;
#ifdef TAMSEL_E2E_COMMANDS
  // The end-to-end tests' updater (a manifest served on this machine, the test's own key, a
  // program file of the test's to replace): a test build started for automation only, and
  // only with all three variables.
  if (automation) {
    const auto endpoint = env("TAMSEL_UPDATE_TEST_ENDPOINT");
    const auto key = env("TAMSEL_UPDATE_TEST_PUBKEY");
    const auto target = env("TAMSEL_UPDATE_TEST_INSTALL_PATH");
    if (endpoint && key && target) {
      if (auto used = shell::use_test_updater(*context, *endpoint, *key, *target); !used) {
        std::cerr << "tamsel: " << used.error().message() << '\n';
        return 1;
      }
    }
  }
#endif

  ManagedStates states;
  shell::WebKitShell* shell_ptr = nullptr;
  const auto trace = env("TAMSEL_TRACE_STARTUP");
  // Printing straight to a PDF file and answering save dialogs without showing them are for
  // tests only: without --automation the variables are not looked at.
  const auto print_to_file = automation ? env("TAMSEL_PRINT_TO_FILE") : std::nullopt;
  const auto save_dialog_answer = automation ? env("TAMSEL_SAVE_DIALOG_ANSWER") : std::nullopt;
  shell::WebKitShell shell(*context, shell::WebKitShellOptions{
                                         .automation = automation,
                                         .trace_startup = trace && !trace->empty(),
                                         .print_to_file = print_to_file.value_or(std::string()),
                                         .save_dialog_answer = save_dialog_answer.value_or(std::string()),
                                         // Closing the main window ends the program,
                                         // whatever other windows are open, once its page
                                         // has written its unsaved notes (two seconds at most).
                                         .on_close_requested =
                                             [&shell_ptr](const std::string& label) {
                                               if (label == "main")
                                                 shell_ptr->exit_after_page_flush("main", 0, std::chrono::seconds(2));
                                             },
                                     });
  shell_ptr = &shell;
  // A restart into an installed update: the main window's page writes its unsaved notes, the
  // program ends as usual, then the installed program runs with the same arguments.
  shell.set_restart_handler([&shell_ptr, &restart, &argv_list](std::filesystem::path program) {
    restart = RestartPlan{std::move(program), argv_list};
    shell_ptr->exit_after_page_flush("main", 0, std::chrono::seconds(2));
  });
  const platform::SystemClock system_clock;
#ifdef TAMSEL_E2E_COMMANDS
  const platform::Clock& clock = automation ? e2e::test_clock() : static_cast<const platform::Clock&>(system_clock);
#else
  const platform::Clock& clock = system_clock;
#endif
  SettingsStore settings(env, clock, std::cerr);
  usage::UsageCounter usage(env, clock);
  AppServices services{clock, env, settings, usage};
  const AppHandle app(shell, states, services);
  // Declared after the shell and the states, so it ends its threads before they go.
  VaultWatchers watchers;
  services.watchers = &watchers;
  BackupThreads backups;
  services.backups = &backups;
  // The local MCP server reads the settings, the clock and the usage counter on its own
  // thread: it is stopped after the last command has ended (the dispatcher goes first) and
  // before those services go.
  struct McpServerAtExit {
    const AppHandle& app;
    ~McpServerAtExit() { stop_mcp_server_at_exit(app); }
  } mcp_server_at_exit{app};
  std::vector<commands::CommandEntry> registry(commands::command_registry().begin(),
                                               commands::command_registry().end());
  shell::CommandTable test_commands;
#ifdef TAMSEL_E2E_COMMANDS
  if (automation) {
    e2e::register_commands(test_commands, app);
    const auto bridged = e2e::bridge_commands();
    registry.insert(registry.end(), bridged.begin(), bridged.end());
  }
#endif
  commands::Dispatcher dispatcher(app, registry);
  shell.set_invoke_handler([&dispatcher, &test_commands](shell::Request& request) {
    return dispatcher.invoke(request) || test_commands.dispatch(request);
  });

  for (const shell::WindowConfig& window : context->config.windows) {
    if (auto made = shell.create_window(window); !made) {
      std::cerr << "tamsel: failed to create the window `" << window.label << "`: " << made.error().message() << '\n';
      return kFatalExitCode;
    }
  }

  shell::DeepLinkFacility deep_links(shell::deep_link_schemes(context->config), argv_list);

  // Set-up: the Markdown files given at start, the MCP server, the usage report, then the
  // deep links (the start's own link and those of later launches).
  open_markdown_args(app, args, cwd);
  // The local MCP server, when the settings enable it.
  start_mcp_server_at_startup(app);
  // The start is counted and the daily usage report begins (its first pass a minute from
  // now). The reporter ends its thread before the services it reads go.
  const std::unique_ptr<usage::UsageReporter> reporter =
      usage::record_app_open(app, usage::UsageReporter::Options{.endpoint = TAMSEL_USAGE_ENDPOINT,
                                                                 .version = context->package.version,
                                                                 .timings = {},
                                                                 .post = {}});
  shell::listen_for_deep_links(app, deep_links);
  inbox.attach([&shell, &inbox, &app, &deep_links] {
    shell.post([&inbox, &app, &deep_links] {
      for (const shell::Launch& launch : inbox.take()) second_launch(app, deep_links, launch);
    });
  });

  // Asked to end (a log-out, Ctrl+C in a terminal): a normal end.
  for (const int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        +[](gpointer data) -> gboolean {
          static_cast<shell::WebKitShell*>(data)->exit(0);
          return G_SOURCE_REMOVE;
        },
        &shell);
  }

  const int code = shell.run();
  shell.end_updates();

  // The exit event: a normal end leaves no crash-recovery list behind.
  if (const auto folder = commands::app_data_dir(app)) (void)shell::remove_opening_list(*folder);
  instance.reset();
  return code;
}

}  // namespace

}  // namespace tamsel

extern "C" int tamsel_desktop_main(int argc, char** argv) {
  try {
    std::optional<tamsel::RestartPlan> restart;
    const int code = tamsel::run(argc, argv, restart);
    if (restart && code == 0) {
      // Everything of this run has ended (windows, threads, the single-instance socket).
      auto replaced = tamsel::platform::replace_process(restart->program, restart->argv);
      std::cerr << "tamsel: cannot start " << restart->program.string() << ": " << replaced.error().message() << '\n';
      return 1;
    }
    return code;
  } catch (const std::exception& e) {
    std::cerr << "tamsel: " << e.what() << '\n';
  } catch (...) {
    std::cerr << "tamsel: fatal error\n";
  }
  return tamsel::kFatalExitCode;
}
