// The open and save dialogs. A path the save dialog returns is the one the
// page may then write.
#include <filesystem>

#include "base/ascii_letters.hpp"
#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

// GTK compares patterns with case; Windows' dialogs do not.
std::string any_case_pattern(const std::string& extension) {
    // Example: "Png" becomes "*.[pP][nN][gG]"; glob characters are wrapped in brackets so they
    // match themselves, and a lone "*" passes through to match every file.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (char c : extension) {
        if (ascii_letter(c))
            pattern += {'[', ascii_lower(c), ascii_upper(c), ']'};
        else if (c == '*' || c == '?' || c == '[' || c == ']')
            pattern += {'[', c, ']'};
        else
            pattern += c;
    }
    return pattern;
}

void add_filters(GtkFileChooser* chooser, const nlohmann::json& args) {
    auto it = args.find("filters");
    // Entries that are not objects are skipped; a filter without a usable name gets an empty one,
    // and one without string extensions is still added, with no patterns.
    if (it == args.end() || !it->is_array()) return;
    for (const auto& f : *it) {
        if (!f.is_object()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        auto name = f.find("name");
        gtk_file_filter_set_name(
            filter, name != f.end() && name->is_string() ? name->get<std::string>().c_str() : "");
        auto exts = f.find("extensions");
        if (exts != f.end() && exts->is_array())
            for (const auto& e : *exts)
                if (e.is_string())
                    gtk_file_filter_add_pattern(filter, any_case_pattern(e.get<std::string>()).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

std::string text_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    // Missing or non-string values read as empty text, and in flag_arg missing or non-boolean
    // values read as false.
    return it != args.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool flag_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    return it != args.end() && it->is_boolean() && it->get<bool>();
}

struct PendingDialog {
    Shell* shell;
    bool save, multiple;
    std::function<void(ServiceResult)> reply;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    auto* pending = static_cast<PendingDialog*>(data);
    nlohmann::json result;  // null: cancelled
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        nlohmann::json paths = nlohmann::json::array();
        for (GSList* f = files; f; f = f->next) {
            paths.push_back(static_cast<char*>(f->data));
            // Each path picked in the save dialog is granted here, which is what lets the allows
            // check in fs_call pass for it later.
            if (pending->save) pending->shell->save_paths.grant(static_cast<char*>(f->data));
        }
        g_slist_free_full(files, g_free);
        // Open with multiple gives an array; otherwise the first path, or null when none came
        // back.
        if (pending->multiple)
            result = paths;
        else if (!paths.empty())
            result = paths[0];
    }
    // The reference from gtk_file_chooser_native_new and the pending state are both released only
    // after the reply has been made.
    pending->reply(result);
    delete pending;
    g_object_unref(dialog);
}

void dialog_call(Shell& shell, ServiceCall call) {
    bool save = call.command == "save";
    const nlohmann::json& args = call.args;
    // Multiple selection and the directory flag apply only when the command is not save; any other
    // command name opens.
    bool multiple = !save && flag_arg(args, "multiple");
    GtkFileChooserAction action = save                          ? GTK_FILE_CHOOSER_ACTION_SAVE
                                  : flag_arg(args, "directory") ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                : GTK_FILE_CHOOSER_ACTION_OPEN;
    std::string title = text_arg(args, "title");
    // An empty or absent title falls back to "Save File" or "Open File".
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.empty() ? (save ? "Save File" : "Open File") : title.c_str(),
                                    shell.window, action, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    if (save) {
        gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        // Example: "/home/me/a.png" opens in /home/me when that folder exists and proposes the
        // name a.png; an empty or missing defaultPath sets neither.
        std::filesystem::path wanted = text_arg(args, "defaultPath");
        if (wanted.has_parent_path() && std::filesystem::is_directory(wanted.parent_path()))
            gtk_file_chooser_set_current_folder(chooser, wanted.parent_path().c_str());
        if (wanted.has_filename()) gtk_file_chooser_set_current_name(chooser, wanted.filename().c_str());
    }
    add_filters(chooser, args);
    // Heap state outlives this call because the dialog is shown without blocking; on_response
    // frees it.
    auto* pending = new PendingDialog{&shell, save, multiple, std::move(call.reply)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

PageService dialog_service() {
    return {"dialog", nullptr, dialog_call};
}

}  // namespace tolvia
