#pragma once

// Records the texts that library code shows through the platform's report sink for the life of
// the object, and puts the default sink back afterwards.

#include "platform/sys/Report.h"

#include <string>
#include <vector>

namespace qv::test {

class ReportRecorder {
public:
    ReportRecorder() {
        plat::setReportSink(
            [this](plat::ReportKind, const std::string& t) { texts_.push_back(t); });
    }
    ~ReportRecorder() { plat::setReportSink({}); }
    ReportRecorder(const ReportRecorder&) = delete;
    ReportRecorder& operator=(const ReportRecorder&) = delete;

    [[nodiscard]] const std::vector<std::string>& texts() const { return texts_; }

private:
    std::vector<std::string> texts_;
};

} // namespace qv::test
