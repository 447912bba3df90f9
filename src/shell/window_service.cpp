// The window and event services: what the page may do with its own window.
#include <chrono>

#include <gdk/gdkx.h>

#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

// Yields an empty state, so every flag reads false, while the window has no GdkWindow yet.
GdkWindowState window_state(Shell& shell) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(shell.window));
    return w ? gdk_window_get_state(w) : GdkWindowState{};
}

// GTK reports no state change for keep-above, so it is read back from the
// window manager's _NET_WM_STATE.
bool keeps_above(Shell& shell) {
    GdkWindow* w = gtk_widget_get_window(GTK_WIDGET(shell.window));
    // Off X11, or before the window exists, the GDK state flag is read instead.
    if (!w || !GDK_IS_X11_WINDOW(w)) return (window_state(shell) & GDK_WINDOW_STATE_ABOVE) != 0;
    GdkAtom type;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    bool above = false;
    // Reads the window's _NET_WM_STATE atom list; a missing property or a failed read leaves above
    // false.
    if (gdk_property_get(w, gdk_atom_intern_static_string("_NET_WM_STATE"),
                         gdk_atom_intern_static_string("ATOM"), 0, 1024, FALSE, &type, &format, &length,
                         &data) &&
        data) {
        auto* atoms = reinterpret_cast<GdkAtom*>(data);
        GdkAtom wanted = gdk_atom_intern_static_string("_NET_WM_STATE_ABOVE");
        // The returned length is in bytes, so the atom count is length divided by sizeof(GdkAtom).
        for (size_t i = 0; i < static_cast<size_t>(length) / sizeof(GdkAtom); ++i)
            if (atoms[i] == wanted) above = true;
    }
    // Runs on every path; g_free ignores null.
    g_free(data);
    return above;
}

bool is_fullscreen(Shell& shell) {
    return (window_state(shell) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}
bool is_maximized(Shell& shell) {
    return (window_state(shell) & GDK_WINDOW_STATE_MAXIMIZED) != 0;
}

// Only a JSON boolean counts: 1 or "true" gives nullopt, and the caller refuses the call.
std::optional<bool> flag_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Answers once the window manager has carried out the change, so that a read
// right after it sees the new state.
void settle_then_reply(Shell& shell, std::function<bool(Shell&)> done,
                       std::function<void(ServiceResult)> reply) {
    // The reply is a null success even when the one-second wait runs out before the state matches.
    when_settled([&shell, done] { return done(shell); }, [reply] { reply(nlohmann::json()); });
}

void window_call(Shell& shell, ServiceCall call) {
    const std::string& c = call.command;
    if (c == "set_title") {
        auto it = call.args.find("title");
        if (it == call.args.end() || !it->is_string())
            return call.reply(std::unexpected("title must be a text"));
        gtk_window_set_title(shell.window, it->get<std::string>().c_str());
        return call.reply(nlohmann::json());
    }
    // Reads answer at once; only the setters below wait for the window manager.
    if (c == "is_always_on_top") return call.reply(keeps_above(shell));
    if (c == "is_fullscreen") return call.reply(is_fullscreen(shell));
    if (c == "is_maximized") return call.reply(is_maximized(shell));
    if (c == "set_always_on_top" || c == "set_fullscreen") {
        auto on = flag_arg(call.args, "value");
        if (!on) return call.reply(std::unexpected("value must be true or false"));
        if (c == "set_always_on_top") {
            gtk_window_set_keep_above(shell.window, *on);
            return settle_then_reply(
                shell, [v = *on](Shell& s) { return keeps_above(s) == v; }, call.reply);
        }
        if (*on)
            gtk_window_fullscreen(shell.window);
        else
            gtk_window_unfullscreen(shell.window);
        return settle_then_reply(
            shell, [v = *on](Shell& s) { return is_fullscreen(s) == v; }, call.reply);
    }
    if (c == "toggle_maximize") {
        // The target comes from the state at this moment, so two toggles sent before the first
        // settles both aim at the same state.
        bool target = !is_maximized(shell);
        if (target)
            gtk_window_maximize(shell.window);
        else
            gtk_window_unmaximize(shell.window);
        return settle_then_reply(
            shell, [target](Shell& s) { return is_maximized(s) == target; }, call.reply);
    }
    if (c == "start_dragging") {
        // The view's last recorded press supplies the button, root coordinates and timestamp the
        // window manager needs to start a move; without one no drag can start.
        GdkEvent* press = shell.last_press;
        if (!press) return call.reply(std::unexpected("no mouse press to move the window from"));
        guint button = 0;
        gdouble x = 0, y = 0;
        gdk_event_get_button(press, &button);
        gdk_event_get_root_coords(press, &x, &y);
        gtk_window_begin_move_drag(shell.window, static_cast<gint>(button), static_cast<gint>(x),
                                   static_cast<gint>(y), gdk_event_get_time(press));
        // Answers as soon as the move is requested, not when it ends.
        return call.reply(nlohmann::json());
    }
    call.reply(std::unexpected("window." + c + " is not a window call"));
}

void event_call(Shell& shell, ServiceCall call) {
    auto it = call.args.find("event");
    // A missing or non-text event becomes empty and is refused as "unknown event ".
    std::string event = it != call.args.end() && it->is_string() ? it->get<std::string>() : "";
    if (event != "resize" && event != "drag-drop")
        return call.reply(std::unexpected("unknown event " + event));
    // Any command but listen removes the event; the set makes repeated listens harmless and one
    // unlisten enough.
    if (call.command == "listen")
        shell.subscriptions.insert(event);
    else
        shell.subscriptions.erase(event);
    call.reply(nlohmann::json());
}

}  // namespace

void when_settled(std::function<bool()> done, std::function<void()> then) {
    struct Wait {
        std::function<bool()> done;
        std::function<void()> then;
        std::chrono::steady_clock::time_point deadline;
    };
    // Heap-owned until then() runs; whichever path calls then() also deletes it, so then() runs
    // once.
    auto* wait = new Wait{std::move(done), std::move(then),
                          std::chrono::steady_clock::now() + std::chrono::seconds(1)};
    auto tick = [](gpointer data) -> gboolean {
        auto* w = static_cast<Wait*>(data);
        // Polls every 10 ms, so there are at most about a hundred checks before the one-second
        // deadline forces then().
        if (!w->done() && std::chrono::steady_clock::now() < w->deadline) return G_SOURCE_CONTINUE;
        w->then();
        delete w;
        return G_SOURCE_REMOVE;
    };
    // A state that has already settled answers at once, without a timer.
    if (wait->done()) {
        wait->then();
        delete wait;
        return;
    }
    g_timeout_add(10, tick, wait);
}

PageService window_service() {
    // No init step: the window and event services need no setup.
    return {"window", nullptr, window_call};
}
PageService event_service() {
    return {"event", nullptr, event_call};
}

}  // namespace tolvia
