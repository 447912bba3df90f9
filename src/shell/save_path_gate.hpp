#pragma once
#include <set>
#include <string>

namespace tolvia {

// The paths that the save dialog returned to the page: the only paths the
// page may write. A page that could write anywhere could overwrite any file.
class SavePathGate {
public:
    void grant(const std::string& path) { granted_.insert(path); }
    bool allows(const std::string& path) const { return granted_.contains(path); }

private:
    std::set<std::string> granted_;
};

}  // namespace tolvia
