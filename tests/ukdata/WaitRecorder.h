#pragma once

#include "objects/r_wait2.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::test {

// Records what the wait window was asked to show.
class TwaitRecorder : public r_wait2::Twaiter {
public:
    std::vector<std::pair<std::string, int32_t>> shown;
    std::string caption;
    void wait(const std::string& c, const std::string&) override { caption = c; }
    void wait(int32_t percent) override { shown.emplace_back(caption, percent); }
    void wait(const std::string& c, int32_t percent) override {
        caption = c;
        shown.emplace_back(c, percent);
    }
    void waitHide() override {}
    void waitFree() override {}
    // The percentages shown under the caption, in order.
    [[nodiscard]] std::vector<int32_t> percents(const std::string& c) const {
        std::vector<int32_t> out;
        for (const auto& [cap, p] : shown)
            if (cap == c)
                out.push_back(p);
        return out;
    }
};

} // namespace qv::test
