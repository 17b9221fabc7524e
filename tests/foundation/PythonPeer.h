#pragma once

#include <cstdio>
#include <fstream>
#include <string>

namespace qv::test {

// Runs a Python script (python3 and its standard library are the peer) on the given input in
// `folder`, and returns what it printed. `status` gets the exit status (0 when it ran through).
inline std::string runPython(const std::string& folder, const std::string& script,
                             const std::string& input, int& status) {
    const std::string scriptFile = folder + "peer.py";
    const std::string inputFile = folder + "peer.in";
    std::ofstream(scriptFile, std::ios::binary) << script;
    std::ofstream(inputFile, std::ios::binary) << input;
    const std::string cmd = "/usr/bin/python3 '" + scriptFile + "' < '" + inputFile + "'";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) {
        status = -1;
        return out;
    }
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    status = ::pclose(p);
    return out;
}

} // namespace qv::test
