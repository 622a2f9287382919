/*
 * Answers a test's requests over a Unix stream socket. A detached thread accepts one connection at
 * a time, cuts its bytes into lines and answers each line before it takes the next. Timer and
 * folder-walk requests are served on that thread; the others are posted to the window's thread,
 * since they touch GTK and WebKit. Such a request carries a shared promise, and the connection's
 * thread blocks on its future until the promise is settled, either in place or by a WebKit
 * completion callback.
 */
#include "shell/test_control.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/flags.h"
#include "app/folder_size.h"
#include "common/json_record.h"
#include "common/task_pool.h"
#include "schedule/scheduler.h"
#include "shell/message_text.h"
#include "shell/window_forward.h"
#include "shell/window_thread.h"
#include "updates/update_checker.h"

namespace qv {
namespace {

using ojson = nlohmann::ordered_json;
using Done = std::shared_ptr<std::promise<ojson>>;

ojson failure(const std::string& why) { return {{"ok", false}, {"error", why}}; }
ojson success(ojson value) { return {{"ok", true}, {"value", std::move(value)}}; }

// Ends an "eval" begun in serve. Each path settles the promise exactly once, because the
// connection's thread waits on it and a second set_value would throw.
void on_script_done(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes over the heap copy of the shared pointer that serve made for this callback, so every
  // return below frees it.
  std::unique_ptr<Done> done(static_cast<Done*>(data));
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    (*done)->set_value(failure(error ? error->message : "the script failed"));
    if (error) g_error_free(error);
    return;
  }
  // The script's value arrives as JSON text made in the page, so key order survives the trip; it
  // is read as the page's messages are, whole and with lone surrogates as U+FFFD.
  std::optional<std::string> text = message_text(value);
  g_object_unref(value);
  if (!text) {
    (*done)->set_value(failure("the script's value is not readable text"));
    return;
  }
  auto read = parse_json_strict(*text);
  if (auto* problem = std::get_if<std::string>(&read)) {
    (*done)->set_value(failure("the script's value is not JSON: " + *problem));
    return;
  }
  (*done)->set_value(success(std::move(std::get<ojson>(read))));
}

void on_snapshot_done(GObject* view, GAsyncResult* result, gpointer data) {
  // The pair made in serve: the promise to settle and the path the picture is written to.
  auto* request = static_cast<std::pair<Done, std::string>*>(data);
  std::unique_ptr<std::pair<Done, std::string>> owned(request);
  GError* error = nullptr;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!surface) {
    owned->first->set_value(failure(error ? error->message : "no snapshot"));
    if (error) g_error_free(error);
    return;
  }
  // The picture goes to the file and the answer carries only null, so a test opens the path itself
  // once the answer says ok.
  cairo_status_t status = cairo_surface_write_to_png(surface, owned->second.c_str());
  cairo_surface_destroy(surface);
  owned->first->set_value(status == CAIRO_STATUS_SUCCESS ? success(nullptr) : failure("cannot write the picture"));
}

ojson window_facts(const MainWindow& w) {
  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(w.window, &width, &height);
  gtk_window_get_position(w.window, &x, &y);
  GdkRectangle screen{};
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w.window));
  // A display may name no primary monitor; the first one stands in. With no monitor at all, the
  // screen's size is answered as 0 by 0.
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(display) ? gdk_display_get_primary_monitor(display)
                                                                       : gdk_display_get_monitor(display, 0))
    gdk_monitor_get_geometry(monitor, &screen);
  const char* uri = webkit_web_view_get_uri(w.view);
  return {{"title", gtk_window_get_title(w.window) ? gtk_window_get_title(w.window) : ""},
          {"width", width}, {"height", height}, {"x", x}, {"y", y},
          {"screen_width", screen.width}, {"screen_height", screen.height},
          {"resizable", bool(gtk_window_get_resizable(w.window))},
          {"has_icon", gtk_window_get_icon(w.window) != nullptr},
          {"uri", uri ? uri : ""},
          {"brought_forward", times_brought_forward()}};
}

// Runs on the window's thread; settles `done` now or when the asynchronous step ends.
void serve(const MainWindow& w, const ojson& request, Done done) {
  std::string op = request.value("op", "");
  if (op == "eval") {
    // The script becomes the body of an async function, so it may await and must return its value:
    // "return 1" arrives as the text 1, and a script that returns nothing arrives as null. The
    // line break after the script keeps a closing // comment in it from swallowing the brackets
    // that follow.
    std::string body = "const value = await (async () => {\n" + request.value("script", "") +
                       "\n})();\nreturn value === undefined ? 'null' : JSON.stringify(value);";
    webkit_web_view_call_async_javascript_function(w.view, body.c_str(), gssize(body.size()), nullptr, nullptr,
                                                   nullptr, nullptr, on_script_done, new Done(done));
  } else if (op == "window") {
    done->set_value(success(window_facts(w)));
  } else if (op == "resize") {
    // GTK takes this as a request to the window manager, so the answer can come before the window
    // has its new size. A test reads the size with "window" afterwards.
    gtk_window_resize(w.window, request.value("width", 1), request.value("height", 1));
    done->set_value(success(nullptr));
  } else if (op == "screenshot") {
    webkit_web_view_get_snapshot(w.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 on_snapshot_done, new std::pair<Done, std::string>(done, request.value("path", "")));
  } else if (op == "close") {
    // Settled before the window is destroyed, so the answer does not depend on what the destroy
    // handlers do.
    done->set_value(success(nullptr));
    gtk_widget_destroy(GTK_WIDGET(w.window));
  } else {
    done->set_value(failure("unknown request " + op));
  }
}

// The names are part of the answers a test reads. The switch has no default, so a compiler that
// checks enum switches can point out an outcome added without a name.
const char* round_outcome_name(RoundOutcome outcome) {
  switch (outcome) {
    case RoundOutcome::skipped: return "skipped";
    case RoundOutcome::backup_started: return "backup_started";
    case RoundOutcome::phone_started: return "phone_started";
    case RoundOutcome::nothing_due: return "nothing_due";
  }
  return "";
}

// One run of a timer's work, on this connection's thread (it may block); answers when it is done.
ojson run_timer(const AppState& state, const std::string& timer) {
  if (timer == "scheduler_round") {
    return success(round_outcome_name(scheduler_round(state.job, live_scheduler_services(state.job, state.progress))));
  }
  if (timer == "update_check") {
    // The answer is the state read from the shared update status after the check returns, not a
    // result of the call itself.
    check_for_update(state.job);
    return success(update_status_snapshot().state);
  }
  return failure("unknown timer " + timer);
}

// One request line in, its answer out. A request that cannot be served is answered with the
// reason; it never ends the program.
ojson answer_request(const MainWindow& w, const AppState& state, const std::string& line) {
  auto parsed = parse_json_strict(line);
  if (const auto* problem = std::get_if<std::string>(&parsed)) return failure("the request is not JSON: " + *problem);
  ojson request = std::move(std::get<ojson>(parsed));
  // Checked before any member is read: value() throws on anything but an object, and this gives a
  // plainer reason.
  if (!request.is_object()) return failure("the request is not a JSON object");
  // A member of the wrong type, such as a number for "op", makes value() throw; the catch below
  // turns that into an answer.
  try {
    const std::string op = request.value("op", "");
    if (op == "run_timer") return run_timer(state, request.value("timer", ""));
    if (op == "start_timer") {
      const std::string timer = request.value("timer", "");
      // The name is checked here because the detached run's result is dropped, so an unknown timer
      // could not be reported later.
      if (timer != "scheduler_round" && timer != "update_check") return failure("unknown timer " + timer);
      // The work gets its own copies of the state and the name, as this call returns while it
      // still runs.
      run_detached([state, timer] { run_timer(state, timer); });
      return success(nullptr);
    }
    if (op == "pause_next_job") {
      next_job_starts_paused = true;
      return success(nullptr);
    }
    if (op == "hold_folder_walks") {
      // A request without "on" lets the walks go.
      hold_folder_walks(request.value("on", false));
      return success(nullptr);
    }
    if (op == "folder_walks") {
      const FolderWalks walks = folder_walks();
      return success({{"started", walks.started}, {"running", walks.running}});
    }
  } catch (const nlohmann::json::exception& e) {
    return failure(e.what());
  }
  // Shared, since this call, the posted work and a WebKit callback may each hold it. The posted
  // work must also be copyable to fit a std::function, and a promise itself is not.
  auto done = std::make_shared<std::promise<ojson>>();
  std::future<ojson> settled = done->get_future();
  post_to_window_thread([w, request = std::move(request), done] {
    // A member of the wrong type is found before anything is settled.
    try {
      serve(w, request, done);
    } catch (const nlohmann::json::exception& e) {
      done->set_value(failure(e.what()));
    }
  });
  // Blocks until the window's thread has settled the promise. This must not run on the window's
  // thread: an eval's callback needs the event loop, which would be stuck here.
  return settled.get();
}

void serve_connection(int fd, MainWindow w, const AppState& state) {
  // Bytes read but not yet ended by a line break. After a read of "a\nb", line "a" is answered and
  // "b" waits for the rest; what is still unfinished when the connection ends is dropped.
  std::string pending;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, size_t(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      const std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      const ojson answer = answer_request(w, state, line);
      // Printed without indentation and with line breaks in strings escaped, so an answer is
      // always one line. Bytes that are not UTF-8 become U+FFFD, where the default handler would
      // throw.
      const std::string text = answer.dump(-1, ' ', false, ojson::error_handler_t::replace) + "\n";
      // A socket may take only part of the text at a time, so writing goes on from what was sent.
      for (size_t sent = 0; sent < text.size();) {
        ssize_t m = write(fd, text.data() + sent, text.size() - sent);
        if (m <= 0) return;
        sent += size_t(m);
      }
    }
  }
}

}  // namespace

// A variable that is set but empty counts as not set.
bool under_test_control() {
  const char* path = std::getenv(kTestControlVariable);
  return path != nullptr && *path != '\0';
}

std::optional<std::string> test_page_script() {
  const char* path = std::getenv(kTestPageScriptVariable);
  if (!under_test_control() || path == nullptr || *path == '\0') return std::nullopt;
  // A file that cannot be opened gives nothing, while an empty file gives an empty script.
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Both arguments are taken by value and copied into the accepting thread, which outlives this
// call.
void start_test_control_if_asked(MainWindow window, AppState state) {
  if (!under_test_control()) return;
  // Done before the socket is opened, so the hold is in place before the first request can arrive.
  if (const char* held = std::getenv(kTestHoldFolderWalksVariable); held != nullptr && *held != '\0')
    hold_folder_walks(true);
  const char* path = std::getenv(kTestControlVariable);
  sockaddr_un address{};
  // The path needs room for its closing zero: with the 108 bytes Linux gives sun_path, 107
  // characters fit and 108 are turned down. The program then runs on without the socket, as after
  // the other failures below.
  if (std::strlen(path) >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, path);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // The mask applies when bind makes the socket's file, so only this user can connect. It belongs
  // to the whole process, hence it is put back straight after, whether bind worked or not.
  mode_t old_mask = umask(0077);
  bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 4) == 0;
  umask(old_mask);
  if (!bound) {
    close(fd);
    return;
  }
  std::thread([fd, window, state] {
    for (;;) {
      // The next client is accepted only when the current one has closed; until then it waits in
      // the listen queue.
      int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        // An interrupted wait or a client that left early says nothing about the listening socket,
        // so accepting goes on.
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      serve_connection(client, window, state);
      close(client);
    }
  }).detach();
}

}  // namespace qv
