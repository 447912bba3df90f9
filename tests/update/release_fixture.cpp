/*
 * Builds the shared fixtures for the update tests. ReleaseKeys runs a shell script that fills a
 * temporary folder. minisign_signature calls the minisign program with that folder's secret key.
 * ReleaseServer forks a Python HTTPS server that reads its routes from a JSON file in the given
 * folder. The server constructor writes an empty routes object before starting the child, then
 * blocks until the child prints its port on the first line of stdout, so url is usable once
 * construction returns. closed_port gives a loopback port that was bound and then released.
 */
#include "release_fixture.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tolvia::test {
namespace {

// Falls back to the current folder when the variable is unset, so the scripts are then looked up
// relative to the working directory.
std::string source_dir() {
    const char* dir = std::getenv("TOLVIA_SOURCE_DIR");
    return dir ? dir : ".";
}

// Quotes text for the shell by wrapping it in single quotes and turning each embedded quote into
// close, escaped quote, reopen. For example, it's becomes 'it'\''s'.
std::string shell_word(std::string_view s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

// The member dir is constructed before this body runs, so the script writes into a folder that
// already exists. A failing script throws, so no ReleaseKeys exists without its files.
ReleaseKeys::ReleaseKeys() {
    if (!run_command("bash " + shell_word(source_dir() + "/tests/update/make_release_keys.sh") + " " +
                     shell_word(dir.str())))
        throw std::runtime_error("cannot make the test keys");
}

// Returns the file's bytes exactly as the script wrote them, including any trailing newline.
std::string ReleaseKeys::pubkey() const {
    return read_file(at("pubkey.b64"));
}

// If the file cannot be opened, nothing is streamed and the result is an empty string rather than
// an error.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// sodium_base64_ENCODED_LEN counts the terminating NUL. Three input bytes therefore give a 5-byte
// buffer holding 4 characters, and the NUL is trimmed below.
std::string base64_of(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// Setting legacy adds minisign's -l flag. Stdin comes from /dev/null and all output is discarded,
// so the command cannot wait on the terminal. The returned text is the base64 of the whole
// .minisig file.
std::string minisign_signature(const ReleaseKeys& keys, const std::string& file, bool legacy,
                               std::string_view trusted_comment) {
    std::string sig = file + ".minisig";
    std::string command = "minisign -S -q " + std::string(legacy ? "-l " : "") + "-s " +
                          shell_word(keys.at("minisign.key")) + " -t " + shell_word(trusted_comment) + " -m " +
                          shell_word(file) + " -x " + shell_word(sig) + " </dev/null >/dev/null 2>&1";
    if (!run_command(command)) throw std::runtime_error("minisign could not sign " + file);
    return base64_of(read_file(sig));
}

ReleaseServer::ReleaseServer(const ReleaseKeys& keys, const std::string& folder, std::string_view cert)
    : folder_(folder) {
    // Writes routes.json before the child starts, so the server finds a file on its first read.
    set_routes(nlohmann::json::object());
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    std::string script = source_dir() + "/tests/update/release_server.py";
    std::string cert_file = keys.at(std::string(cert) + ".pem"), key_file = keys.at(std::string(cert) + ".key");
    std::string routes = folder + "/routes.json";
    // The child points its stdout at the pipe's write end, closes both original ends and execs
    // python3. If exec fails, it exits with 127 instead of running the parent's code.
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::execlp("python3", "python3", script.c_str(), "--cert", cert_file.c_str(), "--key", key_file.c_str(),
                 "--routes", routes.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // Reads one byte at a time up to the first newline. Because the parent has closed its write
    // end, a child that dies early gives end of file here instead of a hang.
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // atoi gives 0 for empty or non-numeric text, and the next line rejects that.
    port_ = std::atoi(line.c_str());
    if (port_ <= 0) throw std::runtime_error("the release server did not start");
}

// pid_ stays -1 when the child was never forked, so only a real child is signalled. waitpid then
// reaps it.
ReleaseServer::~ReleaseServer() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
}

void ReleaseServer::set_routes(const nlohmann::json& routes) const {
    // Written whole under another name and renamed, so a request never reads half of it.
    std::string tmp = folder_ + "/routes.json.new";
    // The temporary stream is flushed and closed at the end of this statement, before the rename.
    std::ofstream(tmp) << routes.dump();
    std::rename(tmp.c_str(), (folder_ + "/routes.json").c_str());
}

std::string ReleaseServer::url(std::string_view path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

// Because addr is zeroed, sin_port is 0, and bind lets the kernel pick a free port. getsockname
// reads that port back before the socket is closed.
int closed_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);  // bound but never listening, and now free
    return ntohs(addr.sin_port);
}

}  // namespace tolvia::test
