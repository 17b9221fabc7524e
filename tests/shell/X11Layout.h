#pragma once

// The layout the built program writes for tests (QUORVANE_TEST_LAYOUT), read back by the tests
// that drive it under Xvfb.

#include "foundation/r_types.h"
#include "platform/sys/FileIO.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qv::test {

// The boxes and the map position the program writes for tests.
struct Tlayout {
    std::map<std::string, TRect> boxes;
    // Lines of one number ("current tool").
    std::map<std::string, double> values;
    double cx = 0, cy = 0, mp = 0;
    // The caption bar's status text (the project's file name, or "New project").
    std::string status;

    static Tlayout read(const std::string& file) {
        Tlayout l;
        std::istringstream in(plat::readWholeFile(file).value_or(""));
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos)
                continue;
            const std::string key = line.substr(0, eq);
            if (key == "status") {
                l.status = line.substr(eq + 1);
                continue;
            }
            std::vector<double> v;
            std::istringstream values(line.substr(eq + 1));
            for (std::string part; std::getline(values, part, ',');)
                v.push_back(std::atof(part.c_str()));
            if (key == "map" && v.size() == 3) {
                l.cx = v[0];
                l.cy = v[1];
                l.mp = v[2];
            } else if (v.size() == 4) {
                l.boxes[key] = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]),
                                static_cast<int32_t>(v[2]), static_cast<int32_t>(v[3])};
            } else if (v.size() == 1) {
                l.values[key] = v[0];
            }
        }
        return l;
    }
    [[nodiscard]] TPoint centreOf(const std::string& key) const {
        const TRect& r = boxes.at(key);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // The screen pixel of a map point.
    [[nodiscard]] TPoint screen(double x, double y) const {
        const TRect& v = boxes.at("view");
        return {v.left + v.width() / 2 + static_cast<int32_t>(std::lround((x - cx) / mp)),
                v.top + v.height() / 2 - static_cast<int32_t>(std::lround((y - cy) / mp))};
    }
};

inline bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace qv::test
