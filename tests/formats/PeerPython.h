#pragma once

#include "support/Programs.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qv::test {

// Runs a python script with Debian's python3 (where the peers' modules are) in the test's home
// and answers what it printed; a script that fails fails the test with its errors.
inline std::string runPython(const TestHome& home, const std::string& script,
                             const std::vector<std::string>& args) {
    const std::string py = home.writeFile("script.py", script);
    std::vector<std::string> cmd{"/usr/bin/python3", py};
    cmd.insert(cmd.end(), args.begin(), args.end());
    const std::string out = home.path() + "out.txt";
    const std::string err = home.path() + "err.txt";
    EXPECT_EQ(runProgramSplit(cmd, out, err), 0) << slurp(err);
    return slurp(out);
}

} // namespace qv::test
