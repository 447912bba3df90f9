/*
 * Downloads a release package into a fresh private temporary folder and verifies it against a
 * minisign signature. download_verified_package parses the key and signature and checks the
 * envelope before any network use. It then streams the body through BodySink callbacks that write
 * each chunk to the file, feed FileHash for prehashed signatures and report progress. After the
 * transfer the content is checked, by the digest or by reading the whole file back. Every failure
 * after the file is opened goes through discard_package, so nothing written is left behind.
 */
#include "update/package_download.hpp"

#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ascii_case.hpp"
#include "base/percent_decode.hpp"
#include "platform/os_error.hpp"
#include "platform/owned_fd.hpp"
#include "platform/scratch_folder.hpp"
#include "update/minisign_signature.hpp"

namespace tolvia {
namespace {

bool safe_char(char c) {
    return ascii_alnum(c) || c == '.' || c == '_' || c == '-' || c == '+';
}

// Writes all of a chunk, going on after interruptions.
std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        // A write interrupted by a signal is retried, and a short write continues with the rest of
        // the chunk.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::unexpected("cannot save the package: " + os_error_text(errno));
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// The legacy signature covers the whole file, so it is read back once whole.
std::expected<void, std::string> check_whole_file(int fd, const MinisignSignature& sig, const MinisignKey& key) {
    struct stat st{};
    if (::fstat(fd, &st) != 0) return std::unexpected("cannot read the package back: " + os_error_text(errno));
    // mmap refuses a zero length, so an empty file is checked against an empty span instead.
    if (st.st_size == 0) return check_signed_content(sig, key, {});
    void* map = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) return std::unexpected("cannot read the package back: " + os_error_text(errno));
    auto checked =
        check_signed_content(sig, key, {static_cast<const std::uint8_t*>(map), static_cast<std::size_t>(st.st_size)});
    ::munmap(map, static_cast<std::size_t>(st.st_size));
    return checked;
}

}  // namespace

std::string package_file_name(std::string_view url) {
    std::string_view path = url;
    if (auto scheme = path.find("://"); scheme != std::string_view::npos) path.remove_prefix(scheme + 3);
    path = path.substr(0, path.find_first_of("?#"));
    // A URL with no slash after the host leaves an empty path, and so the name "package".
    path = path.substr(std::min(path.find('/'), path.size()));  // past the host
    std::string name = percent_decode(path);
    // The split comes after decoding, so an encoded separator is cut away too and the name never
    // holds a slash or backslash.
    if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    for (char& c : name)
        if (!safe_char(c)) c = '_';
    name.erase(0, name.find_first_not_of('.'));
    // Long names keep their end, where the type's extension is.
    constexpr std::size_t longest = 128;
    if (name.size() > longest) name.erase(0, name.size() - longest);
    // Cutting from the front can expose dots again, so they are stripped a second time.
    name.erase(0, name.find_first_not_of('.'));
    return name.empty() ? "package" : name;
}

std::expected<VerifiedPackage, std::string> download_verified_package(const std::string& url,
                                                                      std::string_view signature,
                                                                      std::string_view pubkey,
                                                                      const TlsTrust& trust,
                                                                      const DownloadProgress& events) {
    auto key = parse_minisign_key(pubkey);
    if (!key) return std::unexpected(key.error());
    auto sig = parse_minisign_signature(signature);
    if (!sig) return std::unexpected(sig.error());
    // The key, the signature and the envelope are all checked before any folder is made or any
    // byte is fetched.
    if (auto envelope = check_signature_envelope(*sig, *key); !envelope) return std::unexpected(envelope.error());
    if (!is_https_url(url)) return std::unexpected("the release's package is not offered over https: " + url);

    std::string folder_template = system_temp_folder() + "/tolvia-update-XXXXXX";
    if (!::mkdtemp(folder_template.data()))
        return std::unexpected("cannot make a folder for the package: " + os_error_text(errno));
    VerifiedPackage package{folder_template, folder_template + "/" + package_file_name(url)};
    // O_EXCL and O_NOFOLLOW make the open fail when the name already exists or is a symbolic link;
    // only the owner can read or write the file.
    OwnedFd file(::open(package.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.is_open()) {
        // The message is built first, since removing the folder may change errno.
        std::string message = "cannot save the package: " + os_error_text(errno);
        remove_empty_folder(package.folder);
        return std::unexpected(message);
    }

    FileHash hash;
    std::optional<std::uint64_t> announced;
    std::uint64_t received = 0;
    BodySink sink{
        .start = [&](std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
            announced = length;
            events.started(length);
            return {};
        },
        .chunk = [&](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            if (auto ok = write_all(file.get(), bytes); !ok) return ok;
            // Only a prehashed signature needs the digest; a legacy one is checked against the
            // file as read back.
            if (sig->prehashed) hash.add(bytes);
            received += bytes.size();
            events.progress(bytes.size());
            return {};
        },
    };
    auto fail = [&](std::string message) -> std::expected<VerifiedPackage, std::string> {
        // Closes the file before it is removed.
        file.reset();
        discard_package(package);
        return std::unexpected(std::move(message));
    };
    if (auto got = https_get(url, trust, sink); !got) return fail(got.error());
    // With an announced length, a body that differs from it is rejected; without one, any length
    // passes.
    if (announced && received != *announced) return fail("the download ended before all of it arrived");
    events.finished();
    auto checked = sig->prehashed ? check_signed_content(*sig, *key, hash.finish())
                                  : check_whole_file(file.get(), *sig, *key);
    if (!checked) return fail(checked.error());
    // A failing close counts as a failed save, and the package is discarded even though its
    // signature held.
    if (file.reset() != 0) {
        std::string message = "cannot save the package: " + os_error_text(errno);
        discard_package(package);
        return std::unexpected(message);
    }
    return package;
}

void discard_package(const VerifiedPackage& package) {
    remove_file(package.path);
    remove_empty_folder(package.folder);
}

}  // namespace tolvia
