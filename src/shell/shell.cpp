/*
 * Builds and runs the shell. ShellBuilder collects page services and one invoke handler.
 * build_and_run prepares the process environment and GTK, creates a Shell on the heap and runs
 * each service's init. build_window then creates the WebKit context, schemes, extension folder,
 * bridge, view and window, wires their signals, and loads the entry page; gtk_main runs until the
 * window is destroyed. The signal handlers share the Shell: they keep the last button press, send
 * size changes and drag-and-drop to the page as events, and turn away file: navigations.
 * wake_main_loop lets other threads schedule a mailbox drain on the main loop.
 */
#include "shell/shell.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include <fmt/format.h>

#include "platform/executable_dir.hpp"
#include "shell/page_bytes.hpp"
#include "shell/shell_state.hpp"
#include "shell/webview_renderer.hpp"

namespace tolvia {
namespace {

// The flag may appear anywhere among the arguments; its presence alone turns automation on.
constexpr std::string_view AUTOMATION_FLAG = "--automation";

// An installed program keeps its data in <prefix>/share/tolvia beside bin/.
AppHandle app_handle() {
    namespace fs = std::filesystem;
    // For an executable at /usr/bin/tolvia the data folder is /usr/share/tolvia. It is used only
    // when the executable's folder is named bin and that data folder exists; otherwise the handle
    // stays empty. The error_code overload keeps is_directory from throwing.
    auto exe = executable_path();
    if (!exe) return {};
    fs::path bin = fs::path(*exe).parent_path();
    std::error_code ec;
    fs::path data = bin.parent_path() / "share" / "tolvia";
    if (bin.filename() == "bin" && fs::is_directory(data, ec)) return {data.string()};
    return {};
}

// Decodes the embedded PNG. On failure the pixbuf is null, and build_window then leaves the window
// without an icon.
GdkPixbuf* window_icon() {
    GInputStream* in = g_memory_input_stream_new_from_data(
        WINDOW_ICON_PNG.data(), static_cast<gssize>(WINDOW_ICON_PNG.size()), nullptr);
    GdkPixbuf* icon = gdk_pixbuf_new_from_stream(in, nullptr, nullptr);
    g_object_unref(in);
    return icon;
}

// Returning G_SOURCE_REMOVE makes each wake_main_loop call drain once; repeated wakes each add
// their own idle source.
gboolean drain_mailbox(gpointer data) {
    static_cast<Shell*>(data)->mailbox.drain();
    return G_SOURCE_REMOVE;
}

// A dropped file never replaces the page.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer) {
    // Only navigation and new-window decisions are examined; returning FALSE leaves every other
    // decision to WebKit's default handling.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
        return FALSE;
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Returning TRUE tells WebKit the decision has been made, so the ignored file: load never
    // starts.
    if (uri && g_str_has_prefix(uri, "file:")) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    return FALSE;
}

gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // The GDK event is only valid during the signal, so a copy is kept, and the previous copy is
    // freed first. Returning FALSE lets the view still handle the press.
    if (shell->last_press) gdk_event_free(shell->last_press);
    shell->last_press = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
    return FALSE;
}

void on_size_allocate(GtkWidget* widget, GdkRectangle* allocation, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    // Sizes are reported in device pixels: 800 by 600 at scale 2 is sent as 1600 by 1200.
    // Allocations that repeat the last size send no event.
    int scale = gtk_widget_get_scale_factor(widget);
    int width = allocation->width * scale, height = allocation->height * scale;
    if (width == shell->last_width && height == shell->last_height) return;
    shell->last_width = width;
    shell->last_height = height;
    emit_page_event(*shell, "resize", {{"width", width}, {"height", height}});
}

// Dropped files: the view learns the URIs before WebKit's own handlers, and the
// page's DOM never sees the paths, so they are passed on as a shell event.
// WebKit asks for the data while the drag moves and may not ask again at the
// drop, so the last data of the drag is kept for it.
nlohmann::json paths_of(GtkSelectionData* selection) {
    // URIs that g_filename_from_uri cannot turn into a local path are left out, so the list may be
    // shorter than the drop.
    nlohmann::json paths = nlohmann::json::array();
    if (gchar** uris = gtk_selection_data_get_uris(selection)) {
        for (gchar** u = uris; *u; ++u)
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.push_back(path);
                g_free(path);
            }
        g_strfreev(uris);
    }
    return paths;
}

void emit_drag(Shell& shell, const char* type, nlohmann::json paths = nlohmann::json::array()) {
    emit_page_event(shell, "drag-drop", {{"type", type}, {"paths", std::move(paths)}});
}

gboolean on_drag_motion(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // A context different from the stored one marks a new drag and resets the kept state. Its
    // first motion is sent as "enter" and later ones as "over".
    bool entering = shell.drag.context != context;
    if (entering) shell.drag = {context, std::nullopt, false};
    emit_drag(shell, entering ? "enter" : "over");
    return FALSE;
}

void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer data) {
    emit_drag(*static_cast<Shell*>(data), "leave");
}

gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // If data for this drag has already arrived, the drop is sent at once with those paths.
    // Otherwise dropping is set so that on_drag_data_received sends the drop when the data comes.
    // FALSE lets WebKit handle the drop as well.
    if (shell.drag.context == context && shell.drag.paths) {
        emit_drag(shell, "drop", std::move(*shell.drag.paths));
        shell.drag = {};
    } else {
        shell.drag = {context, std::nullopt, true};
    }
    return FALSE;
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                           guint, guint, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    // After a drop of this same drag, the arriving data completes it and the state is reset.
    // Otherwise the latest paths are kept for a drop that may bring no new data.
    bool dropping = shell.drag.dropping && shell.drag.context == context;
    if (dropping) {
        emit_drag(shell, "drop", paths_of(selection));
        shell.drag = {};
    } else {
        shell.drag = {context, paths_of(selection), false};
    }
}

void on_view_close(WebKitWebView*, gpointer data) {
    // Destroying the window fires its destroy handler, gtk_main_quit, so closing the view ends the
    // program.
    gtk_widget_destroy(GTK_WIDGET(static_cast<Shell*>(data)->window));
}

// Automation drives the shell's single existing view instead of creating a new one.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer data) {
    return static_cast<Shell*>(data)->view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* shell = static_cast<Shell*>(data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, std::string(shell->config.product_name).c_str());
    unsigned major = 0, minor = 0, micro = 0;
    // Version parts that fail to parse keep 0, so "2.5" is reported as 2.5.0.
    std::sscanf(std::string(shell->config.version).c_str(), "%u.%u.%u", &major, &minor, &micro);
    webkit_application_info_set_version(info, major, minor, micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), shell);
}

std::string user_dir(const char* base, std::string_view identifier) {
    return std::string(base) + "/" + std::string(identifier);
}

std::expected<void, std::string> build_window(Shell& shell) {
    const ShellConfig& config = shell.config;
    // Website data and cache go under the user's data and cache folders in a subfolder named after
    // the identifier, so instances with different identifiers do not share storage.
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", user_dir(g_get_user_data_dir(), config.identifier).c_str(),
        "base-cache-directory", user_dir(g_get_user_cache_dir(), config.identifier).c_str(), nullptr);
    shell.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!shell.context) return std::unexpected("cannot create the webview's context");
    // Automation is allowed on the context only when the flag was given.
    if (shell.automation) {
        webkit_web_context_set_automation_allowed(shell.context, TRUE);
        g_signal_connect(shell.context, "automation-started", G_CALLBACK(on_automation_started), &shell);
    }
    // Schemes are registered on the context before any view loads, so the entry page below can
    // already be served.
    register_schemes(shell);
    // Before the first web process starts, which loads what the folder holds.
    if (auto exe = executable_path())
        if (auto dir = page_extension_dir(*exe)) {
            webkit_web_context_set_web_extensions_directory(shell.context, dir->c_str());
            shell.page_extension = true;
        }

    // The bridge goes into the content manager before the view is created with it, so it is in
    // place for the first page.
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    install_bridge(shell, content);
    WebKitWebsitePolicies* policies =
        webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
    WebKitSettings* settings = webkit_settings_new_with_settings(
        "enable-developer-extras", FALSE, "media-playback-requires-user-gesture", FALSE,
        "enable-back-forward-navigation-gestures", FALSE, nullptr);
    shell.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shell.context,
                                              "user-content-manager", content, "website-policies", policies,
                                              "settings", settings, "is-controlled-by-automation",
                                              shell.automation ? TRUE : FALSE, nullptr));
    // Only the local references are dropped here; the view was given these objects at
    // construction.
    g_object_unref(content);
    g_object_unref(policies);
    g_object_unref(settings);
    if (!shell.view) return std::unexpected("cannot create the webview");

    const WindowConfig& w = config.window;
    shell.window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_title(shell.window, std::string(w.title).c_str());
    gtk_window_set_default_size(shell.window, w.width, w.height);
    GdkGeometry hints{};
    hints.min_width = w.min_width;
    hints.min_height = w.min_height;
    gtk_window_set_geometry_hints(shell.window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(shell.window, w.resizable);
    gtk_window_set_position(shell.window, w.centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    if (GdkPixbuf* icon = window_icon()) {
        gtk_window_set_icon(shell.window, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(shell.window), GTK_WIDGET(shell.view));

    // Once the window is destroyed, gtk_main returns and build_and_run finishes.
    g_signal_connect(shell.window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    g_signal_connect(shell.view, "close", G_CALLBACK(on_view_close), &shell);
    g_signal_connect(shell.view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
    g_signal_connect(shell.view, "button-press-event", G_CALLBACK(on_button_press), &shell);
    g_signal_connect(shell.view, "size-allocate", G_CALLBACK(on_size_allocate), &shell);
    g_signal_connect(shell.view, "drag-motion", G_CALLBACK(on_drag_motion), &shell);
    g_signal_connect(shell.view, "drag-leave", G_CALLBACK(on_drag_leave), &shell);
    g_signal_connect(shell.view, "drag-drop", G_CALLBACK(on_drag_drop), &shell);
    g_signal_connect(shell.view, "drag-data-received", G_CALLBACK(on_drag_data_received), &shell);
    connect_load_tracking(shell);

    // The entry page lives under APP_ORIGIN, so serve_app answers it from the embedded assets.
    std::string entry = fmt::format("{}/{}", APP_ORIGIN, w.entry);
    webkit_web_view_load_uri(shell.view, entry.c_str());
    gtk_widget_show_all(GTK_WIDGET(shell.window));
    gtk_window_present(shell.window);
    gtk_widget_grab_focus(GTK_WIDGET(shell.view));
    return {};
}

}  // namespace

// Passes the Shell without a destroy function; this relies on the Shell living as long as the
// process.
void Shell::wake_main_loop() {
    g_idle_add_full(G_PRIORITY_DEFAULT, drain_mailbox, this, nullptr);
}

// The trailing slash after the origin keeps a URI that merely begins with the same text from
// matching. A view with no URI yet counts as not showing the page.
bool Shell::showing_app_page() const {
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    return uri && g_str_has_prefix(uri, fmt::format("{}/", APP_ORIGIN).c_str());
}

ShellBuilder ShellBuilder::with_defaults() {
    return ShellBuilder{};
}

ShellBuilder& ShellBuilder::register_service(PageService service) {
    services_.push_back(std::move(service));
    return *this;
}

// Replaces any earlier handler, so only the last one registered is kept.
ShellBuilder& ShellBuilder::register_invoke_handler(std::function<bool(Invocation)> handler) {
    handler_ = std::move(handler);
    return *this;
}

// Rvalue-qualified: it consumes the builder, moving its services and handler into the Shell.
std::expected<void, std::string> ShellBuilder::build_and_run(const ShellConfig& config,
                                                             std::vector<std::string> args) && {
    bool automation = std::ranges::find(args, AUTOMATION_FLAG) != args.end();
    // Only a driven program opens an inspector or automation endpoint.
    if (!automation) {
        // Without the flag, inspector servers requested through the environment are removed before
        // WebKit can read them.
        g_unsetenv("WEBKIT_INSPECTOR_SERVER");
        g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
    }
    std::string identifier(config.identifier);
    g_set_prgname(identifier.c_str());
    g_set_application_name(std::string(config.product_name).c_str());
    // The renderer is chosen before gtk_init_check.
    choose_webview_renderer();
    if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("cannot open the display");
    gdk_set_program_class(identifier.c_str());

    // Lives as long as the process: the command thread may still be running
    // when the window closes, and the program ends right after.
    auto* shell = new Shell;
    shell->config = config;
    shell->args = std::move(args);
    shell->automation = automation;
    shell->handler = std::move(handler_);
    shell->app = app_handle();
    // The window and event services come first, then the registered ones in registration order.
    // Every init runs before build_window, so at that point the view and window have not been
    // created.
    shell->services = {window_service(), event_service()};
    for (auto& s : services_) shell->services.push_back(std::move(s));
    for (auto& s : shell->services)
        if (s.init) s.init(*shell);

    // If the window cannot be built, the error is returned and gtk_main never runs.
    if (auto built = build_window(*shell); !built) return built;
    gtk_main();
    return {};
}

}  // namespace tolvia
