#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "release_fixture.hpp"
#include "update/package_launch.hpp"

using namespace tolvia;
using namespace tolvia::test;
namespace fs = std::filesystem;

// The desktop's default application for a Debian package is, here, a test
// handler that records the path it is given.
TEST(PackageLaunch, TheDefaultApplicationForTheTypeGetsThePackage) {
    TempDir home;
    std::string record = home.at("received.txt");
    std::string handler = home.write("record.sh", "#!/bin/sh\nprintf '%s\\n' \"$1\" > " + record + ".new && mv " +
                                                      record + ".new " + record + "\n");
    fs::permissions(handler, fs::perms::owner_all);
    home.write("data/applications/test-installer.desktop",
               "[Desktop Entry]\nType=Application\nName=Test installer\nExec=" + handler +
                   " %f\nMimeType=application/vnd.debian.binary-package;\n");
    home.write("config/mimeapps.list",
               "[Default Applications]\napplication/vnd.debian.binary-package=test-installer.desktop\n");
    // Set before GIO first reads the desktop's applications in this process.
    setenv("XDG_DATA_HOME", home.at("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", home.at("config").c_str(), 1);

    std::string deb = home.write("pkg/tolvia_0.3.0_amd64.deb", "!<arch>\ndebian-binary   ");
    auto opened = open_with_default_application(deb);
    ASSERT_TRUE(opened) << opened.error();
    for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(read_file(record), deb + "\n");

    // A type no application handles: a clear failure, and nothing is started.
    fs::remove(record);
    std::string other = home.write("pkg/tolvia-0.3.0.x86_64.rpm", "\xed\xab\xee\xdb");
    auto refused = open_with_default_application(other);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("no application installs this package"), std::string::npos) << refused.error();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(fs::exists(record));
}
