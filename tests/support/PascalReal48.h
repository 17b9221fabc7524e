#pragma once

// Free Pascal's own Real48 type as the peer for 6-byte reals: a tiny program, built in the test's
// folder, reads a file of 6-byte reals and prints each as the 8 bytes of the Double it becomes.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

// Whether Free Pascal (Debian package fp-compiler) is installed.
inline bool havePascal() {
    return std::system("command -v fpc >/dev/null 2>&1") == 0;
}

// The reals of `file`, in order, as Free Pascal's Real48 reads them; `dir` (ending in "/") holds
// the check program.
inline std::vector<double> pascalReals(const std::string& dir, const std::string& file) {
    {
        std::ofstream p(dir + "r48.pas");
        p << "program r48;\n"
             "var f: file; r: Real48; d: Double; b: array[0..7] of byte absolute d; i: integer;\n"
             "begin\n"
             "  Assign(f, ParamStr(1)); Reset(f, 1);\n"
             "  while not Eof(f) do begin\n"
             "    BlockRead(f, r, 6); d := r;\n"
             "    for i := 0 to 7 do Write(HexStr(b[i], 2));\n"
             "    WriteLn;\n"
             "  end;\n"
             "  Close(f);\n"
             "end.\n";
    }
    const std::string build = "cd '" + dir + "' && fpc -v0 -or48 r48.pas >fpc.log 2>&1";
    EXPECT_EQ(std::system(build.c_str()), 0) << "fpc could not build the check program";
    std::vector<double> out;
    FILE* p = ::popen(("'" + dir + "r48' '" + file + "'").c_str(), "r");
    if (!p)
        return out;
    char line[64];
    while (std::fgets(line, sizeof line, p)) {
        uint8_t d[8];
        for (int i = 0; i < 8; ++i)
            d[i] = static_cast<uint8_t>(
                std::strtoul(std::string(line + 2 * i, 2).c_str(), nullptr, 16));
        double v = 0;
        std::memcpy(&v, d, 8);
        out.push_back(v);
    }
    EXPECT_EQ(::pclose(p), 0);
    return out;
}

} // namespace qv::test
