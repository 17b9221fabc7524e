/*
 * Hands reports and log lines to replaceable callbacks that share one lock. The callback is copied
 * under the lock and called after its release, so that it may itself report, log or install
 * another without deadlock. Reports without a sink become log lines, and log lines without one are
 * kept in memory.
 */
#include "platform/sys/Report.h"

#include <deque>
#include <mutex>

namespace qv::plat {

namespace {
std::mutex mu;
ReportSink reportSink;
LogSink logSink;
std::deque<std::string> recent;
constexpr std::size_t kRecent = 200;
} // namespace

void setReportSink(ReportSink sink) {
    std::lock_guard lock(mu);
    reportSink = std::move(sink);
}

void report(ReportKind kind, const std::string& text) {
    ReportSink sink;
    {
        std::lock_guard lock(mu);
        sink = reportSink;
    }
    if (sink) {
        sink(kind, text);
        return;
    }
    // Indexed by the value of ReportKind, so the order here must follow the enum.
    static const char* const prefix[] = {"info: ", "warning: ", "error: ", "question: "};
    logLine(std::string(prefix[static_cast<int>(kind)]) + text);
}

void setLogSink(LogSink sink) {
    std::lock_guard lock(mu);
    logSink = std::move(sink);
}

void logLine(const std::string& text) {
    LogSink sink;
    {
        std::lock_guard lock(mu);
        if (!logSink) {
            recent.push_back(text);
            if (recent.size() > kRecent)
                recent.pop_front();
            return;
        }
        sink = logSink;
    }
    sink(text);
}

std::vector<std::string> recentLogLines() {
    std::lock_guard lock(mu);
    return {recent.begin(), recent.end()};
}

} // namespace qv::plat
