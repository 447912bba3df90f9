#pragma once
#include <array>
#include <span>
#include <string>
#include <string_view>

#include "base/app_origin.hpp"

namespace tolvia {

// The program's identity.
inline constexpr std::string_view PRODUCT_NAME = "Tolvia";
inline constexpr std::string_view IDENTIFIER = "com.tolvia.viewer";
inline constexpr std::string_view VERSION = "0.2.2";
inline constexpr std::string_view DESCRIPTION = "Tolvia - 无广告轻量看图软件";
inline constexpr std::string_view AUTHORS = "tolvia";

// The one main window.
struct WindowConfig {
    std::string_view label;
    std::string_view entry;  // page entry of the embedded assets
    std::string_view title;
    int width, height;
    int min_width, min_height;
    bool centred, resizable, fullscreen, maximised, always_on_top;
};
inline constexpr WindowConfig MAIN_WINDOW{
    .label = "main",
    .entry = "index.html",
    .title = "Tolvia",
    .width = 1100,
    .height = 720,
    .min_width = 480,
    .min_height = 320,
    .centred = false,
    .resizable = true,
    .fullscreen = false,
    .maximised = false,
    .always_on_top = false,
};

// The origin the shell serves local files from (the page's is in app_origin).
inline constexpr std::string_view ASSET_SCHEME = "asset";
inline constexpr std::string_view ASSET_URL_PREFIX = "asset://localhost/";

// The release setup, fixed when the program is built. The public key must be
// the one the release packages are signed with (a base64 minisign public-key
// file). The shipped program trusts the system's certificate store; only a
// test build names an authority of its own.
struct UpdateConfig {
    std::string_view endpoint;
    std::string_view pubkey;
    std::string_view install_mode;
    std::array<std::string_view, 3> release_origins;  // release host, then its two download hosts
    std::string_view ca_file;                         // empty: the system's certificate store
};
// Defined apart (src/update/release_setup.cpp), from the build's settings.
extern const UpdateConfig UPDATE_CONFIG;

// The page's content-security policy, sent on every HTML reply.
extern const std::string CONTENT_SECURITY_POLICY;

// The services the program registers, in registration order.
inline constexpr std::array<std::string_view, 5> REGISTERED_SERVICES = {"process", "updater", "fs", "dialog",
                                                                        "opener"};

// A page service call the main window's page may make.
struct AllowedCall {
    std::string_view service;
    std::string_view command;
};
inline constexpr std::string_view ALLOWED_WINDOW_LABEL = "main";
inline constexpr std::array<AllowedCall, 17> ALLOWED_PAGE_SERVICES = {{
    {"dialog", "open"},
    {"dialog", "save"},
    {"event", "listen"},
    {"event", "unlisten"},
    {"fs", "write_file"},
    {"opener", "open_url"},
    {"process", "restart"},
    {"updater", "check"},
    {"updater", "download_and_install"},
    {"window", "set_always_on_top"},
    {"window", "is_always_on_top"},
    {"window", "set_title"},
    {"window", "toggle_maximize"},
    {"window", "is_maximized"},
    {"window", "set_fullscreen"},
    {"window", "is_fullscreen"},
    {"window", "start_dragging"},
}};

// Whether a call may run: granted only to the window labelled "main" and only
// for the page served from the app origin.
bool page_service_allowed(std::string_view window_label, bool from_app_origin, std::string_view service,
                          std::string_view command);

// URL schemes the opener service may hand to the desktop.
inline constexpr std::array<std::string_view, 4> OPENER_SCHEMES = {"mailto:", "tel:", "http://", "https://"};
bool opener_url_allowed(std::string_view url);

// Everything the shell is built from, fixed when the program is built.
struct ShellConfig {
    std::string_view product_name, identifier, version, description, authors;
    WindowConfig window;
    std::string content_security_policy;
    std::string_view asset_scope;  // every path may be served
    std::span<const std::string_view> services;
    std::span<const AllowedCall> allowed_calls;
    UpdateConfig update;
};
ShellConfig assemble_shell_config();

}  // namespace tolvia
