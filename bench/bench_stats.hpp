// What every benchmark prints beside its figures: the median of its rounds with
// their spread, and how busy the machine was when the row started.
#pragma once
#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

namespace bench {

struct Spread {
    double median = 0, min = 0, max = 0;
};

inline Spread spread(std::vector<double> v) {
    if (v.empty()) return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double mid = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    return {mid, v.front(), v.back()};
}

// "median (min … max)" with the given printf-style precision.
inline std::string show(const Spread& s, int digits = 3) {
    return fmt::format("{:.{}f} ({:.{}f} … {:.{}f})", s.median, digits, s.min, digits, s.max, digits);
}

// The 1-, 5- and 15-minute load averages, as /proc/loadavg gives them.
inline std::string load_average() {
    std::ifstream in("/proc/loadavg");
    std::string a, b, c;
    in >> a >> b >> c;
    return "load " + a + " " + b + " " + c;
}

}  // namespace bench
