#pragma once

#include <cstdint>
#include <string>

namespace qv::plat {

// Full path of the running executable.
[[nodiscard]] std::string executablePath();
// Login name of the process's user ("user" when none can be found).
[[nodiscard]] std::string userName();
// The user locale's decimal and thousands separators, read once without changing the process
// locale (numbers in files never depend on it). Each may be several bytes of UTF-8.
[[nodiscard]] const std::string& localeDecimalSeparator();
[[nodiscard]] const std::string& localeThousandSeparator();

// The operating system's name as a person reads it: PRETTY_NAME of the os-release text (NAME and
// VERSION when it has none, "Linux" when it has neither), then the kernel's name and release.
// `osRelease` is the text of /etc/os-release; the kernel part is left out when `kernel` is empty.
[[nodiscard]] std::string osDescription(const std::string& osRelease, const std::string& kernel);
// The same for this computer: /etc/os-release (else /usr/lib/os-release) and uname.
[[nodiscard]] std::string osDescription();
// Whether the machine's processor runs 64-bit code (uname's machine name).
[[nodiscard]] bool machineIs64Bit();
// Physical memory in bytes (sysconf); 0 when unknown.
[[nodiscard]] uint64_t physicalMemoryBytes();
// Whether the process runs with an effective user id of 0.
[[nodiscard]] bool runsAsAdministrator();

// What a process and the processes it started have done so far: the processor seconds they used
// (user and system, every thread), and whether any of their threads is running, waiting for the
// processor or waiting for the disk. `seconds` is negative once the process is gone.
struct ProcessActivity {
    double seconds = -1;
    bool busy = false;
};
[[nodiscard]] ProcessActivity processTreeActivity(int pid);

// Has the C library give the heap in huge pages: a large drawing's objects then cost one page fault
// every 2 MB rather than every 4 KB. The library reads the setting only as a program starts, so
// the process starts itself once more (the same process, `argv` as it was given) with
// glibc.malloc.hugetlb=1 added to GLIBC_TUNABLES. A hugetlb setting already given is left as it
// is; when the new start fails the call returns and the process goes on without it.
void restartWithHugePageHeap(char** argv);

} // namespace qv::plat
