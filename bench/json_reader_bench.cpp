// Times the strict JSON text reader in its three forms (a Node tree, straight into a JSON
// value, a check that builds nothing) beside nlohmann::json::parse, and measures the peak
// memory each adds above what it reads, on texts of the size of the longest line that
// `tamsel mcp` takes (57 MiB by default):
// - records: a deterministic array of records resembling agent-log lines and settings:
//   nested objects and arrays, strings with escapes and non-ASCII characters, integers of
//   every size and floats;
// - the shapes that cost most per byte: an array of zeros, an array of empty objects, an
//   object of many short members; and one long string.
// Then it runs the `tamsel mcp` beside this program on single lines of those sizes and
// prints the time to the answer and the process's peak memory as a multiple of the line
// (the process's own few MiB included).
// Each time is the best of three runs, beside the time of a first run in a fresh process
// (the memory figure's), whose fresh memory costs page faults that later runs in one
// process may be spared when the allocator hands back what the run before freed. Each
// memory figure comes from a child process of its own. The goals: at least 100 MB/s, and
// at most 4x the text for the tree and the line for `tamsel mcp`.
//
//   json_reader_bench [megabytes]     (default 57)
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "bench_util.h"
#include "records/json_text.h"

namespace {

namespace fs = std::filesystem;

class Generator {
 public:
  std::string text(std::size_t target_bytes) {
    std::string out;
    out.reserve(target_bytes + 4096);
    out += '[';
    for (std::size_t i = 0; out.size() < target_bytes; ++i) {
      if (i > 0) out += ",\n";
      record(out, i);
    }
    out += "]\n";
    return out;
  }

 private:
  std::uint64_t next() {  // xorshift64: the same text on every run
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

  void string(std::string& out) {
    static constexpr std::string_view kPieces[] = {
        "Plan", "notes", "meeting", " ", " ", "2024-05-01", "todo", "\\n", "\\t", "\\\"quoted\\\"",
        "path\\/to", "caf\xc3\xa9", "\xe4\xb8\xad\xe6\x96\x87", "\xf0\x9f\x98\x80", "\\u00e9",
        "\\ud83d\\ude00", "- [ ] task", "#tag", "[[Link]]", "lorem ipsum dolor sit amet",
    };
    out += '"';
    const std::size_t n = 1 + below(8);
    for (std::size_t i = 0; i < n; ++i) out += kPieces[below(std::size(kPieces))];
    out += '"';
  }

  void number(std::string& out) {
    switch (below(5)) {
      case 0: out += std::to_string(below(100)); break;
      case 1: out += std::to_string(next()); break;
      case 2:
        out += '-';
        out += std::to_string(below(1'000'000'000));
        break;
      case 3:
        out += std::to_string(below(100000));
        out += '.';
        out += std::to_string(below(1000));
        break;
      default:
        out += std::to_string(below(1000));
        out += ".5e-";
        out += std::to_string(below(300));
        break;
    }
  }

  void record(std::string& out, std::size_t index) {
    out += "{\"ts\":";
    out += std::to_string(1'700'000'000'000ull + index * 1000);
    out += ",\"agent\":";
    string(out);
    out += ",\"ok\":";
    out += below(2) == 0 ? "true" : "false";
    out += ",\"parent\":null,\"args\":{\"rel\":";
    string(out);
    out += ",\"line\":";
    number(out);
    out += ",\"tags\":[";
    const std::size_t tags = below(6);
    for (std::size_t i = 0; i < tags; ++i) {
      if (i > 0) out += ',';
      string(out);
    }
    out += "],\"values\":[";
    const std::size_t values = below(8);
    for (std::size_t i = 0; i < values; ++i) {
      if (i > 0) out += ", ";
      number(out);
    }
    out += "]},\"text\":";
    string(out);
    out += '}';
  }

  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

double megabytes(std::size_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// A text of `target_bytes`: `head`, `unit` as often as fits, `tail`.
std::string repeated(std::string_view head, std::string_view unit, std::string_view tail, std::size_t target_bytes) {
  std::string out(head);
  const std::size_t units = (target_bytes - head.size() - tail.size()) / unit.size();
  out.reserve(target_bytes);
  for (std::size_t i = 0; i < units; ++i) out += unit;
  out += tail;
  return out;
}

// An object of members "0", "1", ... whose values are 0, of about `target_bytes`.
std::string many_members(std::size_t target_bytes) {
  std::string out = "{";
  for (std::size_t i = 0; out.size() + 24 < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += '"';
    out += std::to_string(i);
    out += "\":0";
  }
  out += '}';
  return out;
}

// Resident bytes of this process: now, and at their peak.
std::size_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field)) return std::stoull(line.substr(field.size())) * 1024;
  }
  return 0;
}

struct FirstRun {
  std::size_t added;  // resident bytes added at the peak
  double ms;
};

// The resident memory that run() adds at its peak, and the time it takes, measured in a
// child process of its own; none when the child failed. Memory this process has freed is
// handed back first, so that the child cannot reuse it unseen.
std::optional<FirstRun> first_run(const std::function<void()>& run) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return std::nullopt;
  ::malloc_trim(0);
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_ends[0]);
    const std::size_t before = status_bytes("VmRSS:");
    const double ms = tamsel::bench::best_ms(1, run);
    const FirstRun measured{status_bytes("VmHWM:") - before, ms};
    const bool written = ::write(pipe_ends[1], &measured, sizeof measured) == sizeof measured;
    _exit(written ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  FirstRun measured{};
  const bool read = ::read(pipe_ends[0], &measured, sizeof measured) == sizeof measured;
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return measured;
}

struct Reader {
  const char* name;
  std::function<bool(std::string_view)> parse;  // false when the text was refused
};

void measure(const Reader& reader, const char* text_name, const std::string& text) {
  const auto first = first_run([&] { reader.parse(text); });
  bool accepted = true;
  const double ms = tamsel::bench::best_ms(3, [&] { accepted = reader.parse(text); });
  std::printf("  %-20s %-9s %8.1f ms %8.1f MB/s  (first run %8.1f ms)   peak +%7.1f MiB = %5.2fx the text%s\n",
              reader.name, text_name, ms, megabytes(text.size()) / (ms / 1e3), first ? first->ms : -1.0,
              first ? megabytes(first->added) : -1.0,
              first ? static_cast<double>(first->added) / static_cast<double>(text.size()) : -1.0,
              accepted ? "" : "   (refused)");
}

// Runs `tamsel mcp` on `line` and a ping after it, both written to its standard input;
// prints the time until the ping was answered and the process's peak resident memory,
// read while its input is still open.
void run_stdio(const fs::path& tamsel, const fs::path& folder, const char* name, const std::string& line) {
  int to_child[2];
  int from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) return;
  const std::string appdata = "APPDATA=" + (folder / "appdata").string();
  const std::string vault = (folder / "vault").string();
  std::fflush(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(to_child[0], 0) < 0 || ::dup2(from_child[1], 1) < 0 || ::dup2(null, 2) < 0) _exit(127);
    ::close(to_child[1]);
    ::close(from_child[0]);
    char* const argv[] = {const_cast<char*>(tamsel.c_str()), const_cast<char*>("mcp"), const_cast<char*>("--vault"),
                          const_cast<char*>(vault.c_str()), nullptr};
    char* const envp[] = {const_cast<char*>(appdata.c_str()), const_cast<char*>("DO_NOT_TRACK=1"), nullptr};
    ::execve(tamsel.c_str(), argv, envp);
    _exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  const std::string input = line + "\n" + R"({"jsonrpc":"2.0","id":9,"method":"ping"})" + "\n";
  bool written = true;
  for (std::size_t done = 0; done < input.size() && written;) {
    const ssize_t n = ::write(to_child[1], input.data() + done, input.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // Answers up to the ping's, which comes last.
  std::string answers;
  char buffer[4096];
  while (answers.find(R"("id":9)") == std::string::npos) {
    const ssize_t n = ::read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    answers.append(buffer, static_cast<std::size_t>(n));
  }
  const double seconds = tamsel::bench::ms_since(start) / 1e3;
  std::size_t peak = 0;
  {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (std::getline(status, field)) {
      if (field.starts_with("VmHWM:")) peak = std::stoull(field.substr(6)) * 1024;
    }
  }
  ::close(to_child[1]);
  ::close(from_child[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::string first = answers.substr(0, answers.find('\n'));
  if (first.size() > 60) first = first.substr(0, 57) + "...";
  std::printf("  %-9s %6.2f s   peak %7.1f MiB = %4.2fx the line   exit %d   first answer %s\n", name, seconds,
              megabytes(peak), static_cast<double>(peak) / static_cast<double>(line.size()),
              WIFEXITED(status) ? WEXITSTATUS(status) : -1, first.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t size_mb = argc > 1 ? static_cast<std::size_t>(std::atoi(argv[1])) : 57;
  const std::size_t bytes = size_mb * 1024 * 1024;

  const Reader tree{"parse_text (tree)", [](std::string_view t) { return tamsel::json::parse_text(t).has_value(); }};
  const Reader value{"parse_text_to_value",
                     [](std::string_view t) { return tamsel::json::parse_text_to_value(t).has_value(); }};
  const Reader check{"check_text", [](std::string_view t) { return tamsel::json::check_text(t).has_value(); }};
  const Reader library{"nlohmann::json", [](std::string_view t) {
                         return !nlohmann::json::parse(t, nullptr, false).is_discarded();
                       }};

  std::printf("readers on texts of %zu MiB (peak: resident memory added above the text):\n", size_mb);
  const std::string records = Generator().text(bytes);
  for (const Reader* r : {&tree, &value, &check, &library}) measure(*r, "records", records);

  // The tree takes 32 bytes a value (48 a member): at the full size a dense text would
  // need gigabytes, so it is shown on an eighth of it.
  const std::size_t eighth = bytes / 8;
  const std::pair<const char*, std::string> dense[] = {
      {"zeros", repeated("[0", ",0", "]", bytes)},
      {"objects", repeated("[{}", ",{}", "]", bytes)},
      {"members", many_members(bytes)},
      {"string", repeated("\"", "x", "\"", bytes)},
  };
  for (const auto& [name, text] : dense) {
    const std::string small = std::string(name) == "members"  ? many_members(eighth)
                              : std::string(name) == "string" ? repeated("\"", "x", "\"", eighth)
                              : std::string(name) == "zeros"  ? repeated("[0", ",0", "]", eighth)
                                                              : repeated("[{}", ",{}", "]", eighth);
    measure(tree, (std::string(name) + "/8").c_str(), small);
    for (const Reader* r : {&value, &check, &library}) measure(*r, name, text);
  }

  // `tamsel mcp`, as an agent would meet it.
  const fs::path tamsel = fs::read_symlink("/proc/self/exe").parent_path() / "tamsel";
  if (!fs::exists(tamsel)) {
    std::printf("\nno tamsel beside this program; build it for the stdio figures\n");
    return 0;
  }
  const std::optional<fs::path> folder = tamsel::bench::make_temp_folder("tamsel-json-bench");
  if (!folder) return 1;
  fs::create_directories(*folder / "vault" / "notes");
  fs::create_directories(*folder / "vault" / ".tamsel");
  std::printf("\ntamsel mcp, one line of %zu MiB and a ping:\n", size_mb);
  const std::string ping_head = R"({"jsonrpc":"2.0","id":1,"method":"ping","params":)";
  run_stdio(tamsel, *folder, "string", repeated(ping_head + "{\"pad\":\"", "x", "\"}}", bytes));
  run_stdio(tamsel, *folder, "zeros", repeated(ping_head + "[0", ",0", "]}", bytes));
  run_stdio(tamsel, *folder, "members", ping_head + many_members(bytes - ping_head.size() - 1) + "}");
  run_stdio(tamsel, *folder, "batch", repeated("[0", ",0", "]", bytes));
  std::string one_line = Generator().text(bytes - ping_head.size() - 1);
  std::replace(one_line.begin(), one_line.end(), '\n', ' ');
  run_stdio(tamsel, *folder, "records", ping_head + one_line + "}");
  std::error_code ignored;
  fs::remove_all(*folder, ignored);
  return 0;
}
