#pragma once
#include <string>

namespace tolvia {

// The system's temporary folder (TMPDIR, else /tmp).
std::string system_temp_folder();

// This process's id in decimal.
std::string process_id_text();

// Creates path and any missing parents; false when it does not exist afterwards.
bool create_folders(const std::string& path);

// Removes a file; a failure is ignored.
void remove_file(const std::string& path);

// Removes a folder only when it is empty; a failure is ignored.
void remove_empty_folder(const std::string& path);

}  // namespace tolvia
