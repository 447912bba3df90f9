/*
 * Builds the page's content-security policy and the shell configuration from build-time constants.
 * It also answers two checks: whether a page service call may run, and whether the opener may hand
 * a URL to the desktop. Both are lookups in fixed tables, with no state of their own.
 */
#include "shell/shell_config.hpp"

#include <algorithm>

#include "base/ascii_case.hpp"

namespace tolvia {

namespace {

// Joins the fixed loopback origins with the three release origins to make connect-src, so the page
// may fetch from those hosts; the same loopback list also goes into media-src.
std::string build_policy() {
    constexpr std::string_view loopback =
        "http://127.0.0.1:47821 http://127.0.0.1:47822 http://127.0.0.1:47823 http://127.0.0.1:47824 "
        "http://127.0.0.1:47825";
    std::string connect = "connect-src 'self' " + std::string(loopback);
    for (auto origin : UPDATE_CONFIG.release_origins) connect += " " + std::string(origin);
    return "default-src 'self'; "
           "img-src 'self' asset: http://asset.localhost https://asset.localhost data: blob:; "
           "media-src 'self' asset: http://asset.localhost https://asset.localhost blob: " +
           std::string(loopback) + "; style-src 'self' 'unsafe-inline'; " + connect;
}

}  // namespace

const std::string CONTENT_SECURITY_POLICY = build_policy();

bool page_service_allowed(std::string_view window_label, bool from_app_origin, std::string_view service,
                          std::string_view command) {
    // Window and origin must both match before the table is looked at, so a call from another
    // window, or from a page on any other origin, is refused whatever it asks.
    if (window_label != ALLOWED_WINDOW_LABEL || !from_app_origin) return false;
    // Exact, case-sensitive match on the pair: ("window", "set_title") passes, ("window", "close")
    // does not.
    return std::ranges::any_of(ALLOWED_PAGE_SERVICES, [&](const AllowedCall& c) {
        return c.service == service && c.command == command;
    });
}

ShellConfig assemble_shell_config() {
    return ShellConfig{
        .product_name = PRODUCT_NAME,
        .identifier = IDENTIFIER,
        .version = VERSION,
        .description = DESCRIPTION,
        .authors = AUTHORS,
        .window = MAIN_WINDOW,
        .content_security_policy = CONTENT_SECURITY_POLICY,
        .asset_scope = "**",
        .services = REGISTERED_SERVICES,
        .allowed_calls = ALLOWED_PAGE_SERVICES,
        .update = UPDATE_CONFIG,
    };
}

bool opener_url_allowed(std::string_view url) {
    return std::ranges::any_of(OPENER_SCHEMES, [&](std::string_view scheme) {
        // Scheme names compare without regard to ASCII case.
        return ascii_iequals(url.substr(0, scheme.size()), scheme);
    });
}

}  // namespace tolvia
