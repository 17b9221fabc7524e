/*
 * Helpers for the symbol tests: whole files read and written as raw bytes, so that line ends
 * compare exactly, and a shell command run for its output.
 */
#pragma once

#include "foundation/FoundationFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

inline std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a command printed on standard output; `status` gets its exit status.
inline std::string commandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    // pclose gives the wait status, so 0 means the command exited with code 0; the -1 above marks
    // a failed popen.
    status = ::pclose(p);
    return out;
}

} // namespace qv::test
