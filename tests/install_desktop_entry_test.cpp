// scripts/install-desktop-entry in a private HOME, XDG_DATA_HOME and XDG_CONFIG_HOME: the
// entry it writes, its Exec line read back as the desktop reads it, the registration with xdg-mime,
// and a machine without xdg-mime.
#include <glib.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "test_util.h"

namespace tamsel {
namespace {

namespace fs = std::filesystem;

struct ScriptRun {
  int code = -1;
  std::string out;
  std::string err;
};

fs::path script() {
  const char* source = std::getenv("TAMSEL_SOURCE_DIR");
  return fs::path(source != nullptr ? source : ".") / "scripts" / "install-desktop-entry";
}

// Runs the script with exactly the environment `env` (nothing inherited).
ScriptRun run_script(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  std::vector<std::string> argv_text{"/bin/sh", script().string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  ScriptRun run;
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, argv.data(), envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr, &out, &err, &status, &error)) {
    ADD_FAILURE() << "cannot run the script: " << error->message;
    g_error_free(error);
    return run;
  }
  run.out = out;
  run.err = err;
  g_free(out);
  g_free(err);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class InstallDesktopEntry : public ::testing::Test {
 protected:
  InstallDesktopEntry() {
    // A program path that needs every kind of escape a desktop entry has.
    program_ = dir_.path() / R"(my $apps "x" `y` \z 100%)" / "tamsel";
    test::write_file(program_, "#!/bin/sh\n");
    fs::permissions(program_, fs::perms::owner_all);
  }
  std::map<std::string, std::string> env(std::string path) const {
    return {{"HOME", (dir_.path() / "home").string()},
            {"XDG_DATA_HOME", (dir_.path() / "data").string()},
            {"XDG_CONFIG_HOME", (dir_.path() / "config").string()},
            {"PATH", std::move(path)}};
  }

  test::TempDir dir_;
  fs::path program_;
};

TEST_F(InstallDesktopEntry, WritesTheEntryForTheProgramAndMakesItTheSchemeHandler) {
  const char* path = std::getenv("PATH");
  const ScriptRun run = run_script({program_.string()}, env(path != nullptr ? path : "/usr/bin:/bin"));
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");

  const fs::path entry = dir_.path() / "data" / "applications" / "app.tamsel.desktop";
  const std::string text = platform::read_file(entry).value();
  EXPECT_NE(text.find("\nMimeType=x-scheme-handler/tamsel;\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nExec=\"" + dir_.path().string() + R"(/my \\$apps \\"x\\" \\`y\\` \\\\z 100%%/tamsel" %u)" + "\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(test::mode_of(entry), 0644u);
  // Nothing is left of the partial file it was written as.
  EXPECT_EQ(test::files_under(entry.parent_path()).size(), 1u);

  // Read back as the desktop reads it: the value unescaped, split as a shell would, "%%"
  // made "%" again.
  GKeyFile* file = g_key_file_new();
  ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
  gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
  ASSERT_NE(exec, nullptr);
  gchar** argv = nullptr;
  ASSERT_TRUE(g_shell_parse_argv(exec, nullptr, &argv, nullptr));
  ASSERT_EQ(g_strv_length(argv), 2u);
  std::string program = argv[0];
  for (std::size_t at = program.find("%%"); at != std::string::npos; at = program.find("%%", at + 1)) {
    program.replace(at, 2, "%");
  }
  EXPECT_EQ(program, program_.string());
  EXPECT_STREQ(argv[1], "%u");
  g_strfreev(argv);
  g_free(exec);
  g_key_file_free(file);

  if (path == nullptr || !fs::exists("/usr/bin/xdg-mime")) {
    GTEST_SKIP() << "xdg-mime is not installed (scripts/setup installs xdg-utils)";
  }
  const std::string defaults = platform::read_file(dir_.path() / "config" / "mimeapps.list").value_or("");
  EXPECT_NE(defaults.find("x-scheme-handler/tamsel=app.tamsel.desktop"), std::string::npos) << defaults;
}

TEST_F(InstallDesktopEntry, WithoutXdgMimeTheEntryIsStillWrittenQuietly) {
  // A PATH of just the tools the script needs.
  const fs::path bin = dir_.path() / "bin";
  fs::create_directories(bin);
  for (const char* tool : {"dirname", "basename", "sed", "awk", "mkdir", "mktemp", "chmod", "mv", "rm"}) {
    for (const fs::path folder : {"/usr/bin", "/bin"}) {
      if (fs::exists(folder / tool)) {
        fs::create_symlink(fs::canonical(folder / tool), bin / tool);
        break;
      }
    }
  }
  std::map<std::string, std::string> vars = env(bin.string());
  vars.erase("XDG_DATA_HOME");
  const ScriptRun run = run_script({program_.string()}, vars);
  ASSERT_EQ(run.code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists(dir_.path() / "home" / ".local" / "share" / "applications" / "app.tamsel.desktop"));
  EXPECT_FALSE(fs::exists(dir_.path() / "config" / "mimeapps.list"));

  // A program that is not there is refused, and nothing is written for it.
  vars["HOME"] = (dir_.path() / "home2").string();
  const ScriptRun missing = run_script({(dir_.path() / "nowhere" / "tamsel").string()}, vars);
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("no program at"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(dir_.path() / "home2"));
}

}  // namespace
}  // namespace tamsel
