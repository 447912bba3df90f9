#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvia {

// The system's temporary folder (TMPDIR, else /tmp).
std::string system_temp_folder();

// This process's id in decimal.
std::string process_id_text();

// A new folder that only this user can enter (mode 0700), named prefix and six
// random characters, under XDG_RUNTIME_DIR when it is set and the folder can be
// made there, else under the temporary folder. It is always made afresh, never
// an existing one, so nobody else can have planted it or anything in it. None
// when no folder could be made.
std::optional<std::string> create_private_folder(std::string_view prefix);

// Removes a file; a failure is ignored.
void remove_file(const std::string& path);

// Removes a folder only when it is empty; a failure is ignored.
void remove_empty_folder(const std::string& path);

}  // namespace tolvia
