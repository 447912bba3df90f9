// The native suites' entry. A suite ends as the program does, without running
// static destructors: the text-recognition engines load on detached threads,
// and one still loading when the last test returns would use the library's
// caches after exit had freed them.
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVIA_CHECK_LEAKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define TOLVIA_CHECK_LEAKS 1
#endif
#ifdef TOLVIA_CHECK_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    int failed = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef TOLVIA_CHECK_LEAKS
    // The check that exit would have run; it ends the process when it finds a leak.
    __lsan_do_leak_check();
#endif
    std::_Exit(failed);
}
