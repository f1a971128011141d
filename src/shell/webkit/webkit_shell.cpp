#include "shell/webkit/webkit_shell.h"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <future>
#include <iostream>
#include <optional>
#include <thread>

#include "platform/graphics.h"
#include "platform/process.h"
#include "records/json_text.h"
#include "shell/asset_scope.h"
#include "shell/mime.h"
#include "shell/navigation.h"
#include "shell/page_bridge.h"
#include "shell/window_fit.h"

namespace tamsel::shell {

namespace {

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

GInputStream* stream_of(std::string bytes) {
  const gsize size = bytes.size();
  auto* copy = static_cast<char*>(g_malloc(size == 0 ? 1 : size));
  std::memcpy(copy, bytes.data(), size);
  GBytes* data = g_bytes_new_take(copy, size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  g_bytes_unref(data);
  return stream;
}

void finish_with(WebKitURISchemeRequest* request, std::string body, std::string_view content_type, guint status,
                 const std::vector<std::pair<std::string, std::string>>& extra) {
  const gint64 length = static_cast<gint64>(body.size());
  GInputStream* stream = stream_of(std::move(body));
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  const std::string type(content_type);
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  // With headers of its own the response must carry Content-Type among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  for (const auto& [name, value] : extra) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_error(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

}  // namespace

struct WebKitShell::Impl {
  struct Window {
    WindowConfig config;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
  };

  WebKitShell* self = nullptr;
  WebKitShellOptions options;
  std::thread::id main_thread = std::this_thread::get_id();
  WebKitWebContext* context = nullptr;
  std::map<std::string, Window, std::less<>> windows;  // main thread only
  mutable std::mutex labels_mutex;
  std::set<std::string, std::less<>> labels;  // the labels of `windows`, for any thread
  bool quitting = false;
  // A page flush before the exit is awaited: close requests keep their windows meanwhile.
  bool flushing_before_exit = false;
  bool loop_running = false;
  int exit_code = 0;
  bool painted_reported = false;
  bool automation_view_taken = false;
  // Numbers the answers sent by script (any thread).
  std::atomic<std::uint64_t> next_answer_id{0};

  // WebKit blinks a caret for as long as its field keeps the focus, where GTK's own fields
  // stop after the desktop's blink timeout; every blink repaints and recomposites the page,
  // several per cent of a core for a caret left resting in a note. So the views blink as GTK
  // fields do: the blinking the desktop asks for runs while keys and the mouse are used in a
  // view and rests, the caret shown, gtk-cursor-blink-timeout seconds after the last of them.
  // Resting is a blink too long to happen rather than blinking switched off: switched off,
  // this web view keeps repainting the caret of a note as if it blinked. Blinking is first
  // switched off for a moment, which shows the caret, so that it rests visible.
  bool desktop_blinks = false;
  gint blink_time_ms = 1200;
  guint blink_timeout_s = 10;
  guint blink_rest_source = 0;
  bool caret_resting = false;

  void watch_caret_rest() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    gboolean blink = FALSE;
    gint timeout = 10;
    g_object_get(settings, "gtk-cursor-blink", &blink, "gtk-cursor-blink-time", &blink_time_ms,
                 "gtk-cursor-blink-timeout", &timeout, nullptr);
    desktop_blinks = blink != FALSE;
    blink_timeout_s = static_cast<guint>(std::max(1, timeout));
    caret_used();
  }

  static gboolean caret_rest_step(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    GtkSettings* settings = gtk_settings_get_default();
    if (!impl->caret_resting) {
      impl->caret_resting = true;
      g_object_set(settings, "gtk-cursor-blink", FALSE, nullptr);
      impl->blink_rest_source = g_timeout_add(200, caret_rest_step, impl);
    } else {
      impl->blink_rest_source = 0;
      g_object_set(settings, "gtk-cursor-blink-time", G_MAXINT, "gtk-cursor-blink", TRUE, nullptr);
    }
    return G_SOURCE_REMOVE;
  }

  void caret_used() {
    if (!desktop_blinks) return;
    if (blink_rest_source != 0) g_source_remove(blink_rest_source);
    if (caret_resting) {
      caret_resting = false;
      g_object_set(gtk_settings_get_default(), "gtk-cursor-blink-time", blink_time_ms, "gtk-cursor-blink", TRUE,
                   nullptr);
    }
    blink_rest_source = g_timeout_add_seconds(blink_timeout_s, caret_rest_step, this);
  }

  ~Impl() {
    if (blink_rest_source != 0) g_source_remove(blink_rest_source);
  }

  // The dialogs shown and not yet answered, by ticket: a command waits on a pool thread for
  // each. When the event loop ends they are answered as cancelled, so that no waiting
  // command keeps the program from ending; whoever takes a ticket out answers it.
  using DialogDone = std::function<void(DialogAnswer)>;
  std::mutex dialogs_mutex;
  std::map<std::uint64_t, DialogDone> open_dialogs;
  std::uint64_t next_dialog = 1;
  bool dialogs_closed = false;

  struct DialogTicket {
    Impl* impl;
    std::uint64_t id;
  };
  // Keeps `done` until the dialog answers; none when the loop has ended already.
  std::optional<std::uint64_t> open_dialog(DialogDone& done) {
    std::lock_guard lock(dialogs_mutex);
    if (dialogs_closed) return std::nullopt;
    open_dialogs.emplace(next_dialog, std::move(done));
    return next_dialog++;
  }
  void answer_dialog(std::uint64_t id, DialogAnswer answer) {
    DialogDone done;
    {
      std::lock_guard lock(dialogs_mutex);
      const auto it = open_dialogs.find(id);
      if (it == open_dialogs.end()) return;
      done = std::move(it->second);
      open_dialogs.erase(it);
    }
    done(std::move(answer));
  }
  void cancel_open_dialogs() {
    std::map<std::uint64_t, DialogDone> left;
    {
      std::lock_guard lock(dialogs_mutex);
      dialogs_closed = true;
      left.swap(open_dialogs);
    }
    for (auto& [id, done] : left) done(DialogAnswer{});
  }

  std::string label_of(WebKitWebView* view) const {
    for (const auto& [label, w] : windows) {
      if (w.view == view) return label;
    }
    return {};
  }

  Window* find(std::string_view label) {
    const auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
  }

  // --- page scheme --------------------------------------------------------------------

  void serve_page(WebKitURISchemeRequest* request) {
    const AssetTable& table = *self->context().assets;
    std::string path = percent_decode(webkit_uri_scheme_request_get_path(request));
    if (path.empty() || path == "/") path = "/index.html";
    std::optional<std::string> body = table.get(path);
    if (!body) {
      // A folder's page, then the application's page.
      std::string with_index = path.ends_with('/') ? path + "index.html" : path + "/index.html";
      body = table.get(with_index);
      if (body) {
        path = with_index;
      } else {
        std::cerr << "Asset `" << path << "` not found; fallback to index.html\n";
        path = "/index.html";
        body = table.get(path);
      }
    }
    if (!body) {
      finish_error(request, G_IO_ERROR_NOT_FOUND, "no page");
      return;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    if (path.ends_with(".html")) {
      headers.emplace_back("Content-Security-Policy",
                           page_policy(self->context().config.content_security_policy, table.script_hashes(path)));
    }
    finish_with(request, std::move(*body), content_type_for(path), 200, headers);
  }

  // --- calls -------------------------------------------------------------------------

  // True when the request comes from a view of ours that shows the application's page.
  bool from_app_page(WebKitURISchemeRequest* request, WebKitWebView* view) const {
    if (view == nullptr || label_of(view).empty()) return false;
    const char* uri = webkit_web_view_get_uri(view);
    if (uri == nullptr || !is_app_origin(uri)) return false;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      const char* origin = soup_message_headers_get_one(headers, "Origin");
      if (origin != nullptr && std::string_view(origin) != kPageOrigin) return false;
    }
    return true;
  }

  void serve_call(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    if (!from_app_page(request, view)) {
      finish_error(request, G_IO_ERROR_PERMISSION_DENIED, "calls are answered only for the application's page");
      return;
    }
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    std::string command = percent_decode(webkit_uri_scheme_request_get_path(request));
    if (command.starts_with('/')) command.erase(0, 1);
    const std::string label = label_of(view);

    g_object_ref(request);
    Responder responder([this, request](AnswerKind kind, std::string text) {
      if (kind == AnswerKind::Ok && text.size() >= kAnswerByScriptBytes) {
        // The script is made on the thread that answered; the main loop only sends it.
        std::string id = std::to_string(next_answer_id.fetch_add(1) + 1);
        self->post([request, id, script = answer_delivery_script(id, text)]() mutable {
          if (WebKitWebView* to = webkit_uri_scheme_request_get_web_view(request)) {
            webkit_web_view_evaluate_javascript(to, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
          }
          finish_with(request, std::move(id), kAnswerByScriptType, 200,
                      {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}});
          g_object_unref(request);
        });
        return;
      }
      self->post([request, kind, text = std::move(text)]() mutable {
        finish_with(request, std::move(text), "application/json", kind == AnswerKind::Ok ? 200 : 400,
                    {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}});
        g_object_unref(request);
      });
    });
    if (method == nullptr || std::string_view(method) != "POST") {
      std::move(responder).fail_text("calls are made with POST");
      return;
    }

    std::string body;
    if (GInputStream* stream = webkit_uri_scheme_request_get_http_body(request)) {
      char buffer[65536];
      while (true) {
        gsize read = 0;
        if (!g_input_stream_read_all(stream, buffer, sizeof buffer, &read, nullptr, nullptr)) break;
        body.append(buffer, read);
        if (body.size() > kMaxCallBytes) {
          g_object_unref(stream);
          std::move(responder).fail_text("the call's payload is larger than 64 MiB");
          return;
        }
        if (read < sizeof buffer) break;
      }
      g_object_unref(stream);
    }

    if (command == kPaintedCommand) {
      if (options.trace_startup && label == "main" && !painted_reported) {
        painted_reported = true;
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        std::fprintf(stderr, "tamsel: first paint at %lld\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count()));
      }
      std::move(responder).succeed("null");
      return;
    }

    std::string content_type = "application/json";
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
      if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) content_type = type;
    }
    auto payload = read_call_body(command, content_type, body);
    if (auto* failure = std::get_if<std::string>(&payload)) {
      std::move(responder).fail_text(*failure);
      return;
    }
    self->route(Request{std::move(command), std::move(std::get<Payload>(payload)), label, std::move(responder)});
  }

  // --- assets -------------------------------------------------------------------------

  void serve_asset(WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const char* view_uri = view == nullptr ? nullptr : webkit_web_view_get_uri(view);
    if (view_uri == nullptr || !is_app_origin(view_uri)) {
      finish_error(request, G_IO_ERROR_PERMISSION_DENIED, "assets are served only to the application's page");
      return;
    }
    const std::filesystem::path requested = asset_url_path(webkit_uri_scheme_request_get_uri(request));
    auto file = self->asset_scope().resolve(requested);
    if (!file) {
      finish_error(request,
                   file.error().kind() == AppError::Kind::NotFound ? G_IO_ERROR_NOT_FOUND : G_IO_ERROR_PERMISSION_DENIED,
                   file.error().message());
      return;
    }
    GFile* gfile = g_file_new_for_path(file->c_str());
    GError* error = nullptr;
    GFileInfo* info = g_file_query_info(gfile, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, &error);
    GFileInputStream* stream = info == nullptr ? nullptr : g_file_read(gfile, nullptr, &error);
    g_object_unref(gfile);
    if (stream == nullptr) {
      if (info != nullptr) g_object_unref(info);
      finish_error(request, G_IO_ERROR_FAILED, error != nullptr ? error->message : "cannot read the file");
      if (error != nullptr) g_error_free(error);
      return;
    }
    const gint64 size = g_file_info_get_size(info);
    g_object_unref(info);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(G_INPUT_STREAM(stream), size);
    g_object_unref(stream);
    const std::string type(content_type_for(file->string()));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", std::string(kPageOrigin).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
  }

  // --- navigation ----------------------------------------------------------------------

  bool decide(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return false;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string_view target = uri == nullptr ? std::string_view() : std::string_view(uri);
    const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    if (!new_window && may_navigate_to(target)) {
      webkit_policy_decision_use(decision);
      return true;
    }
    const guint modifiers = webkit_navigation_action_get_modifiers(action);
    const LinkClick click{
        .link_clicked = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED,
        .new_window = new_window,
        .button = webkit_navigation_action_get_mouse_button(action),
        .ctrl = (modifiers & GDK_CONTROL_MASK) != 0,
        .shift = (modifiers & GDK_SHIFT_MASK) != 0,
        .meta = (modifiers & (GDK_META_MASK | GDK_SUPER_MASK)) != 0,
        .alt = (modifiers & GDK_MOD1_MASK) != 0,
    };
    const char* shown = webkit_web_view_get_uri(view);
    if (shown != nullptr && is_app_origin(shown) && hand_out_link(target, click)) {
      self->open_external(std::string(target));
    }
    // Nothing but the application's page is ever shown: other origins, a dropped file,
    // pop-ups.
    webkit_policy_decision_ignore(decision);
    return true;
  }

  // --- windows -------------------------------------------------------------------------

  // The work area of the monitor a new window opens on: the primary one, else the first.
  static ScreenArea work_area() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return {};
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return ScreenArea{area.x, area.y, area.width, area.height};
  }

  static void place_window(GtkWindow* window, const WindowConfig& config, const FrameSize& frame) {
    const WindowPlacement placed = fit_window(config, work_area(), frame);
    gtk_window_set_default_size(window, placed.width, placed.height);
    if (placed.min_width > 0 || placed.min_height > 0) {
      GdkGeometry hints{};
      hints.min_width = placed.min_width;
      hints.min_height = placed.min_height;
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    if (placed.x && placed.y) {
      gtk_window_set_position(window, GTK_WIN_POS_NONE);
      gtk_window_move(window, *placed.x, *placed.y);
    } else if (config.centered) {
      gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    }
  }

  static void refit_with_frame(GtkWindow* window, const WindowConfig& config) {
    GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
    if (gdk == nullptr) return;
    GdkRectangle outer{};
    gdk_window_get_frame_extents(gdk, &outer);
    int width = 0;
    int height = 0;
    gtk_window_get_size(window, &width, &height);
    const FrameSize frame{std::max(0, outer.width - width), std::max(0, outer.height - height)};
    if (frame.width == 0 && frame.height == 0) return;
    const WindowPlacement placed = fit_window(config, work_area(), frame);
    if (!placed.x || !placed.y || (placed.width == width && placed.height == height)) return;
    place_window(window, config, frame);
    gtk_window_resize(window, placed.width, placed.height);
  }

  Result<void> make_window(const WindowConfig& config) {
    if (windows.contains(config.label)) {
      return fail(AppError::other("a window with the label `" + config.label + "` already exists"));
    }
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitUserScript* script =
        webkit_user_script_new(page_bridge_script(config.label, options.trace_startup,
                                                  platform::web_paints_on_processor(platform::process_env()))
                                   .c_str(),
                               WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "is-controlled-by-automation",
                                              options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), config.title.c_str());
    place_window(GTK_WINDOW(window), config, {});
    gtk_window_set_resizable(GTK_WINDOW(window), config.resizable);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    // The frame's size is known once the window manager has framed the window: a window
    // that fits only without it is fitted again then.
    g_signal_connect(window, "map-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                       auto* impl = static_cast<Impl*>(data);
                       const std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "tamsel-label"));
                       if (auto found = impl->windows.find(label); found != impl->windows.end()) {
                         impl->refit_with_frame(GTK_WINDOW(w), found->second.config);
                       }
                       return FALSE;
                     }),
                     this);

    g_object_set_data_full(G_OBJECT(window), "tamsel-label", g_strdup(config.label.c_str()), g_free);
    g_signal_connect(window, "delete-event", G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer data) -> gboolean {
                       auto* impl = static_cast<Impl*>(data);
                       const std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "tamsel-label"));
                       return impl->close_requested(label) ? TRUE : FALSE;
                     }),
                     this);
    g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer data) {
                       auto* impl = static_cast<Impl*>(data);
                       const std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(w), "tamsel-label"));
                       impl->forget(label);
                     }),
                     this);
    g_signal_connect(view, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitPolicyDecision* d, WebKitPolicyDecisionType t,
                                    gpointer data) -> gboolean { return static_cast<Impl*>(data)->decide(v, d, t); }),
                     this);
    for (const char* input : {"key-press-event", "button-press-event"}) {
      g_signal_connect(view, input, G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                         static_cast<Impl*>(data)->caret_used();
                         return FALSE;
                       }),
                       this);
    }
    g_signal_connect(view, "create",
                     G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                     nullptr);
    // window.close() from the page, or WebDriver closing the window: a close request.
    g_signal_connect(view, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer data) {
                       auto* impl = static_cast<Impl*>(data);
                       const std::string label = impl->label_of(v);
                       if (!label.empty() && !impl->close_requested(label)) impl->destroy(label);
                     }),
                     this);

    windows.emplace(config.label, Window{config, window, view});
    {
      std::lock_guard lock(labels_mutex);
      labels.insert(config.label);
    }
    webkit_web_view_load_uri(view, page_url(config.page).c_str());
    if (config.visible) {
      gtk_widget_show_all(window);
      if (config.focus) gtk_window_present(GTK_WINDOW(window));
    } else {
      gtk_widget_show(GTK_WIDGET(view));
    }
    return {};
  }

  // Gives true when the window is to stay (the program is ending with it).
  bool close_requested(const std::string& label) {
    if (options.on_close_requested) options.on_close_requested(label);
    return quitting || flushing_before_exit;
  }

  void destroy(const std::string& label) {
    if (Window* w = find(label)) gtk_widget_destroy(w->window);
  }

  void forget(const std::string& label) {
    windows.erase(label);
    {
      std::lock_guard lock(labels_mutex);
      labels.erase(label);
    }
    self->forget_listeners(label);
  }

  Result<nlohmann::json> window_command(std::string_view label, std::string_view command, const nlohmann::json& args);
};

namespace {

// Runs `work` on the main loop and waits for its result (directly when on the main thread).
template <class T>
T on_main(WebKitShell::Impl& impl, WebKitShell& shell, std::function<T()> work) {
  if (std::this_thread::get_id() == impl.main_thread) return work();
  auto promise = std::make_shared<std::promise<T>>();
  auto future = promise->get_future();
  shell.post([promise, work = std::move(work)] { promise->set_value(work()); });
  return future.get();
}

}  // namespace

WebKitShell::WebKitShell(const ApplicationContext& context, WebKitShellOptions options)
    : ShellCore(context), impl_(std::make_unique<Impl>()) {
  impl_->self = this;
  impl_->options = std::move(options);
  g_set_prgname("tamsel");
  impl_->context = webkit_web_context_new();
  impl_->watch_caret_rest();
  WebKitWebContext* web = impl_->context;
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  for (std::string_view scheme : {kPageScheme, kIpcScheme, kAssetScheme}) {
    const std::string name(scheme);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
  }
  webkit_web_context_register_uri_scheme(
      web, std::string(kPageScheme).c_str(),
      +[](WebKitURISchemeRequest* r, gpointer data) { static_cast<Impl*>(data)->serve_page(r); }, impl_.get(), nullptr);
  webkit_web_context_register_uri_scheme(
      web, std::string(kIpcScheme).c_str(),
      +[](WebKitURISchemeRequest* r, gpointer data) { static_cast<Impl*>(data)->serve_call(r); }, impl_.get(), nullptr);
  webkit_web_context_register_uri_scheme(
      web, std::string(kAssetScheme).c_str(),
      +[](WebKitURISchemeRequest* r, gpointer data) { static_cast<Impl*>(data)->serve_asset(r); }, impl_.get(),
      nullptr);

  if (impl_->options.automation) {
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(web, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
                       auto* impl = static_cast<Impl*>(data);
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, impl->self->context().config.product_name.c_str());
                       webkit_application_info_set_version(info, 0, 17, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer d) -> WebKitWebView* {
                                          auto* im = static_cast<Impl*>(d);
                                          // The session drives the main window; it gets no other.
                                          if (im->automation_view_taken) return nullptr;
                                          Impl::Window* main = im->find("main");
                                          if (main == nullptr) return nullptr;
                                          im->automation_view_taken = true;
                                          return main->view;
                                        }),
                                        impl);
                     }),
                     impl_.get());
  }
}

WebKitShell::~WebKitShell() = default;

int WebKitShell::run() {
  if (!impl_->quitting) {
    impl_->loop_running = true;
    gtk_main();
    impl_->loop_running = false;
  }
  impl_->cancel_open_dialogs();
  return impl_->exit_code;
}

void WebKitShell::post(std::function<void()> work) {
  if (std::this_thread::get_id() == impl_->main_thread) {
    work();
    return;
  }
  auto* job = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      job, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Result<void> WebKitShell::create_window(const WindowConfig& config) {
  return on_main<Result<void>>(*impl_, *this, [this, config] { return impl_->make_window(config); });
}

bool WebKitShell::has_window(std::string_view label) const {
  std::lock_guard lock(impl_->labels_mutex);
  return impl_->labels.contains(label);
}

std::vector<std::string> WebKitShell::window_labels() const {
  std::lock_guard lock(impl_->labels_mutex);
  return {impl_->labels.begin(), impl_->labels.end()};
}

Result<void> WebKitShell::window_action(std::string_view label, WindowAction action) {
  if (!has_window(label)) return fail(AppError::other("window not found: " + std::string(label)));
  post([this, label = std::string(label), action] {
    Impl::Window* w = impl_->find(label);
    if (w == nullptr) return;
    GtkWindow* window = GTK_WINDOW(w->window);
    switch (action) {
      case WindowAction::Show:
        gtk_widget_show_all(w->window);
        break;
      case WindowAction::Unminimize:
        gtk_window_deiconify(window);
        break;
      case WindowAction::Focus:
        gtk_window_present(window);
        break;
      case WindowAction::Hide:
        gtk_widget_hide(w->window);
        break;
      case WindowAction::Close:
        if (!impl_->close_requested(label)) impl_->destroy(label);
        break;
    }
  });
  return {};
}

namespace {

// The page setup of a print: the paper when one is chosen, the same margin on every side.
GtkPageSetup* page_setup_of(const PrintSetup& setup) {
  GtkPageSetup* page = gtk_page_setup_new();
  const char* paper = nullptr;
  switch (setup.paper) {
    case PrintSetup::Paper::System:
      break;
    case PrintSetup::Paper::A4:
      paper = GTK_PAPER_NAME_A4;
      break;
    case PrintSetup::Paper::Letter:
      paper = GTK_PAPER_NAME_LETTER;
      break;
    case PrintSetup::Paper::A5:
      paper = GTK_PAPER_NAME_A5;
      break;
  }
  if (paper != nullptr) {
    GtkPaperSize* size = gtk_paper_size_new(paper);
    gtk_page_setup_set_paper_size(page, size);
    gtk_paper_size_free(size);
  }
  gtk_page_setup_set_top_margin(page, setup.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(page, setup.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(page, setup.margin_mm, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(page, setup.margin_mm, GTK_UNIT_MM);
  return page;
}

}  // namespace

Result<void> WebKitShell::print_page(std::string_view label, const PrintSetup& setup) {
  if (!has_window(label)) return fail(AppError::other("window not found: " + std::string(label)));
  post([this, label = std::string(label), setup] {
    Impl::Window* w = impl_->find(label);
    if (w == nullptr) return;
    WebKitPrintOperation* operation = webkit_print_operation_new(w->view);
    GtkPageSetup* page = page_setup_of(setup);
    GtkPrintSettings* settings = gtk_print_settings_new();
    if (GtkPaperSize* size = gtk_page_setup_get_paper_size(page); setup.paper != PrintSetup::Paper::System) {
      gtk_print_settings_set_paper_size(settings, size);
    }
    const std::string& file = impl_->options.print_to_file;
    if (!file.empty()) {
      gtk_print_settings_set_printer(settings, "Print to File");
      gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
      if (gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr)) {
        gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
        g_free(uri);
      }
    }
    webkit_print_operation_set_page_setup(operation, page);
    webkit_print_operation_set_print_settings(operation, settings);
    g_object_unref(page);
    g_object_unref(settings);
    // Printing goes on after the call; the operation lets itself go when it is finished.
    g_signal_connect(operation, "failed", G_CALLBACK(+[](WebKitPrintOperation*, GError* error, gpointer) {
                       std::cerr << "tamsel: printing failed: " << (error != nullptr ? error->message : "") << "\n";
                     }),
                     nullptr);
    g_signal_connect(operation, "finished",
                     G_CALLBACK(+[](WebKitPrintOperation* op, gpointer) { g_object_unref(op); }), nullptr);
    if (!file.empty()) {
      webkit_print_operation_print(operation);
    } else if (webkit_print_operation_run_dialog(operation, GTK_WINDOW(w->window)) ==
               WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL) {
      // A cancelled dialog finishes nothing.
      g_object_unref(operation);
    }
  });
  return {};
}

Result<void> WebKitShell::emit(std::string_view event, std::string_view payload) {
  return emit_to("", event, payload);
}

Result<void> WebKitShell::emit_to(std::string_view label, std::string_view event, std::string_view payload) {
  // The payload becomes part of a script: only JSON text is let through.
  if (!json::parse_text(payload)) return fail(AppError::other("the event payload is not JSON"));
  if (!label.empty() && !has_window(label)) return fail(AppError::other("window not found: " + std::string(label)));
  const std::string script = event_delivery_script(event, payload);
  for (const std::string& target : listeners_of(event, label)) {
    post([this, target, script] {
      if (Impl::Window* w = impl_->find(target)) {
        webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    });
  }
  return {};
}

void WebKitShell::open_external(std::string url) {
  // Started by argument vector and not waited for on the window thread.
  std::thread([url = std::move(url)] { (void)platform::run_program_and_wait("xdg-open", {url}); }).detach();
}

void WebKitShell::show_dialog(DialogRequest request, std::function<void(DialogAnswer)> done) {
  if (request.kind == DialogRequest::Kind::Save && !impl_->options.save_dialog_answer.empty()) {
    done(DialogAnswer{{impl_->options.save_dialog_answer}, true});
    return;
  }
  const std::optional<std::uint64_t> id = impl_->open_dialog(done);
  if (!id) {
    done(DialogAnswer{});
    return;
  }
  post([this, id = *id, request = std::move(request)]() mutable {
    Impl::Window* parent_window = impl_->find(request.window_label);
    GtkWindow* parent = parent_window == nullptr ? nullptr : GTK_WINDOW(parent_window->window);
    auto* ticket = new Impl::DialogTicket{impl_.get(), id};
    using Kind = DialogRequest::Kind;
    if (request.kind == Kind::Message || request.kind == Kind::Ask || request.kind == Kind::Confirm) {
      GtkWidget* dialog = gtk_message_dialog_new(
          parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
          request.kind == Kind::Message ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
          request.kind == Kind::Message ? GTK_BUTTONS_OK
                                        : (request.kind == Kind::Ask ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK_CANCEL),
          "%s", request.message.c_str());
      if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
      g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         auto* ticket = static_cast<Impl::DialogTicket*>(data);
                         DialogAnswer answer;
                         answer.accepted = response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK;
                         gtk_widget_destroy(GTK_WIDGET(d));
                         ticket->impl->answer_dialog(ticket->id, std::move(answer));
                         delete ticket;
                       }),
                       ticket);
      gtk_widget_show(dialog);
      return;
    }
    const GtkFileChooserAction action = request.kind == Kind::Save         ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.kind == Kind::PickFolder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                           : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.empty() ? nullptr : request.title.c_str(), parent, action,
        request.kind == Kind::Save ? "_Save" : "_Open", "_Cancel");
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_file_chooser_set_select_multiple(files, request.kind == Kind::Open && request.multiple);
    // Places without a local path may be chosen too; they come back as URIs, which the
    // commands refuse as no valid path rather than the chooser hiding them.
    gtk_file_chooser_set_local_only(files, FALSE);
    if (request.kind == Kind::Save) {
      gtk_file_chooser_set_do_overwrite_confirmation(files, TRUE);
      if (!request.default_name.empty()) gtk_file_chooser_set_current_name(files, request.default_name.c_str());
    }
    for (const auto& [name, extensions] : request.filters) {
      GtkFileFilter* filter = gtk_file_filter_new();
      gtk_file_filter_set_name(filter, name.c_str());
      for (const std::string& e : extensions) gtk_file_filter_add_pattern(filter, ("*." + e).c_str());
      gtk_file_chooser_add_filter(files, filter);
    }
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                       auto* ticket = static_cast<Impl::DialogTicket*>(data);
                       DialogAnswer answer;
                       if (response == GTK_RESPONSE_ACCEPT) {
                         GSList* list = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(d));
                         for (GSList* it = list; it != nullptr; it = it->next) {
                           // A location without a local path (a network share the
                           // chooser can browse) comes back as its URI, for the command
                           // to refuse or convert.
                           char* place = g_file_get_path(G_FILE(it->data));
                           if (place == nullptr) place = g_file_get_uri(G_FILE(it->data));
                           if (place != nullptr) {
                             answer.paths.emplace_back(place);
                             g_free(place);
                           }
                         }
                         g_slist_free_full(list, g_object_unref);
                       }
                       g_object_unref(d);
                       ticket->impl->answer_dialog(ticket->id, std::move(answer));
                       delete ticket;
                     }),
                     ticket);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
  });
}

void WebKitShell::exit(int code) {
  post([this, code] {
    if (impl_->quitting) return;
    impl_->quitting = true;
    impl_->exit_code = code;
    if (impl_->loop_running) gtk_main_quit();
  });
}

void WebKitShell::exit_after_page_flush(const std::string& label, int code, std::chrono::milliseconds bound) {
  post([this, label, code, bound] {
    Impl::Window* w = impl_->find(label);
    if (impl_->quitting || impl_->flushing_before_exit || w == nullptr) {
      if (w == nullptr) exit(code);
      return;
    }
    impl_->flushing_before_exit = true;
    struct Wait {
      WebKitShell* shell;
      int code;
    };
    // Whichever comes first ends the program; exit() ignores the second.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(bound.count()),
        +[](gpointer data) -> gboolean {
          auto* wait = static_cast<Wait*>(data);
          wait->shell->exit(wait->code);
          return G_SOURCE_REMOVE;
        },
        new Wait{this, code}, +[](gpointer data) { delete static_cast<Wait*>(data); });
    webkit_web_view_call_async_javascript_function(
        w->view, "const flush = window.__tamselFlushNotes; return typeof flush === 'function' ? flush() : null;", -1,
        nullptr, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
          auto* wait = static_cast<Wait*>(data);
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value != nullptr) g_object_unref(value);
          if (error != nullptr) g_error_free(error);
          wait->shell->exit(wait->code);
          delete wait;
        },
        new Wait{this, code});
  });
}

Result<nlohmann::json> WebKitShell::window_command(std::string_view label, std::string_view command,
                                                   const nlohmann::json& args) {
  return on_main<Result<nlohmann::json>>(*impl_, *this, [this, label = std::string(label),
                                                          command = std::string(command), args] {
    return impl_->window_command(label, command, args);
  });
}

Result<nlohmann::json> WebKitShell::Impl::window_command(std::string_view label, std::string_view command,
                                                         const nlohmann::json& args) {
  Window* w = find(label);
  if (w == nullptr) return fail(AppError::other("window not found: " + std::string(label)));
  GtkWindow* window = GTK_WINDOW(w->window);
  GdkWindow* gdk = gtk_widget_get_window(w->window);
  const GdkWindowState state = gdk == nullptr ? GdkWindowState{} : gdk_window_get_state(gdk);
  const int scale = gtk_widget_get_scale_factor(w->window);
  auto size = [&](int width, int height) { return nlohmann::json{{"width", width * scale}, {"height", height * scale}}; };
  auto position = [&](int x, int y) { return nlohmann::json{{"x", x * scale}, {"y", y * scale}}; };
  auto monitor_json = [&](GdkMonitor* monitor) -> nlohmann::json {
    if (monitor == nullptr) return nullptr;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const char* model = gdk_monitor_get_model(monitor);
    return {{"name", model == nullptr ? nlohmann::json(nullptr) : nlohmann::json(model)},
            {"size", size(area.width, area.height)},
            {"position", position(area.x, area.y)},
            {"scaleFactor", gdk_monitor_get_scale_factor(monitor)}};
  };
  GdkDisplay* display = gtk_widget_get_display(w->window);

  if (command == "title") return nlohmann::json(gtk_window_get_title(window) ? gtk_window_get_title(window) : "");
  if (command == "inner_size") {
    GtkAllocation a{};
    gtk_widget_get_allocation(GTK_WIDGET(w->view), &a);
    return size(a.width, a.height);
  }
  if (command == "outer_size") {
    if (gdk == nullptr) return size(0, 0);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(gdk, &frame);
    return size(frame.width, frame.height);
  }
  if (command == "inner_position" || command == "outer_position") {
    int x = 0;
    int y = 0;
    gtk_window_get_position(window, &x, &y);
    return position(x, y);
  }
  if (command == "is_visible") return nlohmann::json(static_cast<bool>(gtk_widget_is_visible(w->window)));
  if (command == "is_focused") return nlohmann::json(static_cast<bool>(gtk_window_is_active(window)));
  if (command == "is_minimized") return nlohmann::json((state & GDK_WINDOW_STATE_ICONIFIED) != 0);
  if (command == "is_maximized") return nlohmann::json(static_cast<bool>(gtk_window_is_maximized(window)));
  if (command == "is_fullscreen") return nlohmann::json((state & GDK_WINDOW_STATE_FULLSCREEN) != 0);
  if (command == "is_always_on_top") return nlohmann::json((state & GDK_WINDOW_STATE_ABOVE) != 0);
  if (command == "is_resizable") return nlohmann::json(static_cast<bool>(gtk_window_get_resizable(window)));
  if (command == "is_decorated") return nlohmann::json(static_cast<bool>(gtk_window_get_decorated(window)));
  if (command == "is_enabled") return nlohmann::json(static_cast<bool>(gtk_widget_get_sensitive(w->window)));
  if (command == "is_closable" || command == "is_minimizable" || command == "is_maximizable") {
    return nlohmann::json(true);
  }
  if (command == "scale_factor") return nlohmann::json(scale);
  if (command == "theme") {
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return nlohmann::json(dark ? "dark" : "light");
  }
  if (command == "set_theme") {
    const auto value = args.is_object() ? args.find("value") : args.end();
    const bool dark = args.is_object() && value != args.end() && value->is_string() && *value == "dark";
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
    return nlohmann::json(nullptr);
  }
  if (command == "internal_toggle_maximize") {
    if (gtk_window_is_maximized(window)) {
      gtk_window_unmaximize(window);
    } else {
      gtk_window_maximize(window);
    }
    return nlohmann::json(nullptr);
  }
  if (command == "start_dragging") {
    // A drag needs the pointer event that began it; a page's own title bar is not used
    // on this system, whose windows have their frame.
    return nlohmann::json(nullptr);
  }
  if (command == "current_monitor") {
    return gdk == nullptr ? nlohmann::json(nullptr) : monitor_json(gdk_display_get_monitor_at_window(display, gdk));
  }
  if (command == "primary_monitor") return monitor_json(gdk_display_get_primary_monitor(display));
  if (command == "available_monitors") {
    nlohmann::json out = nlohmann::json::array();
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      out.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return out;
  }
  if (command == "get_all_windows") {
    nlohmann::json out = nlohmann::json::array();
    for (const auto& [l, _] : windows) out.push_back(l);
    return out;
  }
  if (command == "cursor_position") {
    GdkSeat* seat = gdk_display_get_default_seat(display);
    int x = 0;
    int y = 0;
    if (seat != nullptr) gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    return position(x, y);
  }
  return fail(AppError::other("command plugin:window|" + std::string(command) + " is not available on this system"));
}

}  // namespace tamsel::shell
