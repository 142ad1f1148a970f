#pragma once
// The machine's load, to print beside figures taken on it.
#include <cstdio>
#include <string>

namespace bench {

// The 1, 5 and 15 minute load averages, as "1.2 0.9 0.7".
inline std::string LoadAverage() {
    double one = 0, five = 0, fifteen = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) != 3) one = five = fifteen = 0;
        std::fclose(f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.1f %.1f %.1f", one, five, fifteen);
    return text;
}

}  // namespace bench
