#pragma once

// What the benchmark programs share: a scratch folder for their data that can stand in for the
// home folder, a reporter that prints a table of ratios against the peer after the console
// output, and the main that ties them together. Each program keeps only its own data, its
// benchmarks and its table.

#include "platform/sys/System.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <unistd.h>

namespace qv::bench {

// Starts the benchmark once more with the heap the program runs with (huge pages): without it, a
// benchmark that frees and makes again a few megabytes a run can pay a fresh page fault for most
// of its memory in every run, or in none, depending on what ran before it in the same process;
// the program does not.
inline void startWithProgramHeap(char** argv) {
    qv::plat::restartWithHugePageHeap(argv);
}

// Takes "--name=N" (`prefix` is "--name=") out of the arguments, so that the benchmark library
// does not see it, and returns N, at least 1; `fallback` when the argument is not given.
inline int takeCount(int& argc, char** argv, const char* prefix, int fallback) {
    const std::size_t length = std::strlen(prefix);
    int value = fallback;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], prefix, length) == 0)
            value = std::max(1, std::atoi(argv[i] + length));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    return value;
}

// The xorshift generator the benchmarks make their data with, from a fixed seed: the same data on
// every run.
class XorShift {
public:
    uint64_t operator()() {
        seed_ ^= seed_ << 13;
        seed_ ^= seed_ >> 7;
        seed_ ^= seed_ << 17;
        return seed_;
    }

private:
    uint64_t seed_ = 88172645463325252ull;
};

// A new folder under TMPDIR (or /tmp) for a benchmark's files, removed with all it holds when the
// object goes. As the home folder it is QUORVANE_HOME too, so that the services object keeps its
// folders there and nothing of the user's is touched. A folder that cannot be made stops the
// program with status 1.
class ScratchFolder {
public:
    enum class Use { files, home };

    ScratchFolder(const std::string& stem, Use use) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + stem + "_XXXXXX";
        if (!::mkdtemp(tmpl.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = tmpl;
        if (use == Use::home)
            ::setenv("QUORVANE_HOME", path_.c_str(), 1);
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, without a final "/".
    [[nodiscard]] const std::string& path() const { return path_; }

private:
    std::string path_;
};

// One figure for each finished run, by the run's name (the benchmark's name and arguments, as
// "walks/ours/1000"), in the order the runs finished. A run repeated (--benchmark_repetitions)
// gives several figures; its figure is then their median, so one slow repetition does not decide
// a ratio.
class Times {
public:
    void set(const std::string& name, double value) {
        auto [it, added] = values_.try_emplace(name);
        if (added)
            order_.push_back(name);
        it->second.push_back(value);
        medians_[name] = median(it->second);
    }
    [[nodiscard]] bool has(const std::string& name) const { return values_.count(name) != 0; }
    // The figure of `name`; 0 for a run that did not happen (filtered out or failed).
    [[nodiscard]] double operator[](const std::string& name) const {
        const auto it = medians_.find(name);
        return it == medians_.end() ? 0.0 : it->second;
    }
    [[nodiscard]] const std::map<std::string, double>& byName() const { return medians_; }
    // Every figure times `factor`, by name: a time per run as a time per item.
    [[nodiscard]] std::map<std::string, double> scaled(double factor) const {
        std::map<std::string, double> out;
        for (const auto& [name, value] : medians_)
            out[name] = value * factor;
        return out;
    }
    [[nodiscard]] const std::vector<std::string>& order() const { return order_; }

    // The middle value (the mean of the two middle ones for an even count); 0 for none.
    static double median(std::vector<double> v) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        const std::size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    }

private:
    std::map<std::string, std::vector<double>> values_;
    std::map<std::string, double> medians_;
    std::vector<std::string> order_;
};

// A run name of three parts, "case/method/size": the text before the first "/", between it and
// the last, and after the last.
struct NameParts {
    std::string head;
    std::string method;
    std::string tail;
};

inline NameParts splitName(const std::string& name) {
    const std::size_t a = name.find('/');
    const std::size_t b = name.rfind('/');
    if (a == std::string::npos || a == b)
        return {name, std::string(), std::string()};
    return {name.substr(0, a), name.substr(a + 1, b - a - 1), name.substr(b + 1)};
}

// The figures of runs named "case/method/size", grouped by the case that `key` makes of each name,
// in the order the cases were first seen: each case's figures by method.
inline std::vector<std::pair<std::string, Times>>
byCase(const Times& times, const std::function<std::string(const NameParts&)>& key) {
    std::vector<std::pair<std::string, Times>> cases;
    for (const std::string& name : times.order()) {
        const NameParts parts = splitName(name);
        const std::string k = key(parts);
        auto it =
            std::find_if(cases.begin(), cases.end(), [&k](const auto& c) { return c.first == k; });
        if (it == cases.end())
            it = cases.insert(cases.end(), {k, Times()});
        it->second.set(parts.method, times[name]);
    }
    return cases;
}

// `part` over `whole`, 0 when there is no whole to compare with (a growth ratio, a share).
inline double ratio(double part, double whole) {
    return whole > 0 ? part / whole : 0.0;
}

// The one ratio the benchmarks print against a peer: the peer's time for the same work over
// ours, so that above 1 we are faster. 0 when either time is missing (a run that did not happen
// or failed). A figure that is a rate (items per second) is turned into a time before it comes
// here.
inline double peerOverOurs(double peerTime, double ourTime) {
    return peerTime > 0 && ourTime > 0 ? peerTime / ourTime : 0.0;
}

// The heading of every column that holds peerOverOurs.
inline constexpr const char* peerOverOursLabel = "peer / ours";

// A table of each method's time (in name order, one decimal) and, in the "peer / ours" column,
// the ratio of that time to the time of our method that `oursOf` names for it (1 on our own
// method's row), under a line that says what was measured.
inline void printPeerTable(const std::string& title, const std::map<std::string, double>& times,
                           const char* timeLabel,
                           const std::function<std::string(const std::string&)>& oursOf) {
    int width = 6; // "method"
    for (const auto& entry : times)
        width = std::max(width, static_cast<int>(entry.first.size()));
    std::printf("\n%s (%s: each row's time over that of our method for the same work)\n"
                "%-*s %14s %14s\n",
                title.c_str(), peerOverOursLabel, width, "method", timeLabel, peerOverOursLabel);
    for (const auto& [name, time] : times) {
        const auto ours = times.find(oursOf(name));
        std::printf("%-*s %14.1f %14.2f\n", width, name.c_str(), time,
                    peerOverOurs(time, ours != times.end() ? ours->second : 0.0));
    }
}

// The same with one method of ours as the base of all.
inline void printPeerTable(const std::string& title, const std::map<std::string, double>& times,
                           const char* timeLabel, const std::string& ours) {
    printPeerTable(title, times, timeLabel, [&ours](const std::string&) { return ours; });
}

// One row of a table of pairs: what was timed, and our time and the peer's for it.
struct Tpair {
    std::string what;
    double ours = 0;
    double peer = 0;
};

// A table of pairs under a line that says what was measured: each pair's two times in `unit`
// (three decimals) and peer / ours. A pair missing either time prints its ratio as 0.
inline void printPairs(const std::string& title, const char* unit,
                       const std::vector<Tpair>& pairs) {
    int width = 4; // "work"
    for (const Tpair& p : pairs)
        width = std::max(width, static_cast<int>(p.what.size()));
    const std::string ours = std::string("ours ") + unit;
    const std::string peer = std::string("peer ") + unit;
    std::printf("\n%s\n%-*s %14s %14s %12s\n", title.c_str(), width, "work", ours.c_str(),
                peer.c_str(), peerOverOursLabel);
    for (const Tpair& p : pairs)
        std::printf("%-*s %14.3f %14.3f %12.2f\n", width, p.what.c_str(), p.ours, p.peer,
                    peerOverOurs(p.peer, p.ours));
}

// Says so on stderr when a program could not write its data file; returns `written`.
inline bool wrote(bool written, const std::string& file) {
    if (!written)
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return written;
}

// Runs a command (a peer that times itself) and reads the number it prints on its last line;
// negative when the command could not run or failed.
inline double lastNumberPrinted(const std::string& command) {
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return -1;
    char line[256];
    double value = -1;
    while (std::fgets(line, sizeof line, p))
        value = std::atof(line);
    return pclose(p) == 0 ? value : -1;
}

// The console output, then the program's table of ratios against its peer, printed from the
// figures of the runs that finished without error. The figure of a run is its adjusted real time
// in the benchmark's unit unless the program says otherwise; a figure of nullopt leaves the run
// out.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    using Figure = std::function<std::optional<double>(const Run&)>;
    using Table = std::function<void(const Times&)>;

    explicit RatioReporter(Table table, Figure figure = nullptr)
        : table_(std::move(table)), figure_(std::move(figure)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const std::optional<double> value =
                figure_ ? figure_(r) : std::optional<double>(r.GetAdjustedRealTime());
            if (value)
                times_.set(runName(r), *value);
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        if (table_)
            table_(times_);
    }

    // The benchmark's name and arguments, without the settings of the run (fixed iterations,
    // minimum time, repetitions, threads) that the library adds to its full name.
    static std::string runName(const Run& r) {
        std::string name = r.run_name.function_name;
        if (!r.run_name.args.empty())
            name += "/" + r.run_name.args;
        return name;
    }

private:
    Table table_;
    Figure figure_;
    Times times_;
};

// What a benchmark program does around its runs.
struct Program {
    // The stem of its scratch folder's name, or empty for a program without one.
    std::string folder{};
    ScratchFolder::Use folderUse = ScratchFolder::Use::home;
    // Sets up the services and makes the data, given the scratch folder ("" without one); false
    // stops the program with status 1.
    std::function<bool(const std::string& folder)> setUp{};
    // Releases the services after the runs, before the folder is removed.
    std::function<void()> tearDown{};
    // The table after the console output (none: the console output alone), and the figure of each
    // run it is printed from.
    RatioReporter::Table table{};
    RatioReporter::Figure figure{};
};

// The main of a benchmark program, called once the program has taken out its own arguments.
inline int runProgram(int argc, char** argv, const Program& program) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    std::optional<ScratchFolder> folder;
    if (!program.folder.empty())
        folder.emplace(program.folder, program.folderUse);
    if (program.setUp && !program.setUp(folder ? folder->path() : std::string()))
        return 1;
    if (program.table) {
        RatioReporter reporter(program.table, program.figure);
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    if (program.tearDown)
        program.tearDown();
    return 0;
}

} // namespace qv::bench
