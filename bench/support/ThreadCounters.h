#pragma once

// What one stretch of work cost the calling thread, beside its wall time: processor time, minor
// page faults (first touches of fresh memory), and the user-space cycles and instructions the
// processor counted. Instructions per item that stay level while cycles per item grow say that a
// path does the same work per item and only waits longer on memory; instructions per item that
// grow say that the work itself grows faster than the items.
//
// The hardware counts need perf events (kernel.perf_event_paranoid at most 2, user space only)
// and a processor whose counters the kernel offers (virtual machines often have none); where
// they cannot be had `haveHardware()` is false and they read as zero.

#include <linux/perf_event.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>

namespace qv::bench {

class ThreadCounters {
public:
    struct Sample {
        double cpuSeconds = 0;
        double minorFaults = 0;
        double cycles = 0;
        double instructions = 0;
    };

    ThreadCounters() {
        cycles_ = openCounter(PERF_COUNT_HW_CPU_CYCLES);
        instructions_ = openCounter(PERF_COUNT_HW_INSTRUCTIONS);
    }
    ~ThreadCounters() {
        if (cycles_ >= 0)
            close(cycles_);
        if (instructions_ >= 0)
            close(instructions_);
    }
    ThreadCounters(const ThreadCounters&) = delete;
    ThreadCounters& operator=(const ThreadCounters&) = delete;

    [[nodiscard]] bool haveHardware() const { return cycles_ >= 0 && instructions_ >= 0; }

    [[nodiscard]] Sample now() const {
        Sample s;
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        s.cpuSeconds = static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
        rusage u{};
        getrusage(RUSAGE_THREAD, &u);
        s.minorFaults = static_cast<double>(u.ru_minflt);
        s.cycles = readCounter(cycles_);
        s.instructions = readCounter(instructions_);
        return s;
    }

    // What happened between two samples.
    static Sample between(const Sample& before, const Sample& after) {
        return {after.cpuSeconds - before.cpuSeconds, after.minorFaults - before.minorFaults,
                after.cycles - before.cycles, after.instructions - before.instructions};
    }

private:
    static int openCounter(uint64_t config) {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = config;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        return static_cast<int>(syscall(SYS_perf_event_open, &attr, 0, -1, -1, 0));
    }
    static double readCounter(int fd) {
        uint64_t value = 0;
        if (fd < 0 || read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value))
            return 0;
        return static_cast<double>(value);
    }

    int cycles_ = -1;
    int instructions_ = -1;
};

} // namespace qv::bench
