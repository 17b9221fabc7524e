#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

// The console output, then a table of each of our methods' time and its ratio to the peer's time
// for the same work: one row for each name N, from the runs "ours/N" and "peer/N".
class TratioTable : public benchmark::ConsoleReporter {
public:
    TratioTable(std::string title, std::string ours, std::string peer,
                std::vector<std::string> names)
        : title_(std::move(title)), ours_(std::move(ours)), peer_(std::move(peer)),
          names_(std::move(names)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                ms_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%s\n%-16s %10s %14s\n", title_.c_str(), "method", "ms",
                    ("x " + peer_).c_str());
        for (const std::string& what : names_) {
            const double ours = ms_[ours_ + "/" + what];
            const double peer = ms_[peer_ + "/" + what];
            std::printf("%-16s %10.2f %14.2f\n", (ours_ + "/" + what).c_str(), ours,
                        peer > 0 ? ours / peer : 0.0);
        }
    }

private:
    std::string title_;
    std::string ours_;
    std::string peer_;
    std::vector<std::string> names_;
    std::map<std::string, double> ms_;
};
