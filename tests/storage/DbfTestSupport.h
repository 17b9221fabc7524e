#pragma once

#include "foundation/FoundationFixture.h"
#include "storage/Tdbf.h"
#include "storage/TdbfMake.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::test {

// One field of a table a test makes: name, type letter, width, decimals.
struct TfieldSpec {
    std::string name;
    std::string letter;
    int32_t width = 0;
    int32_t decimals = 0;
};

inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs a shell command and returns what it printed on standard output; `status` gets its exit
// status.
inline std::string runCommand(const std::string& command, int& status) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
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

// A services object on a temporary home, with helpers that make small dBase tables there.
class DbfFixture : public FoundationFixture {
protected:
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }

    // A new file of the fields with no rows.
    std::string makeTable(const std::string& name, const std::vector<TfieldSpec>& fields) {
        TdbfMake make;
        for (const TfieldSpec& f : fields)
            make.add(f.name, f.letter, f.width, f.decimals);
        const std::string file = path(name);
        EXPECT_TRUE(make.save(file));
        return file;
    }

    // A table of text fields A (10), B (20) and C (5) with rows "a0".."c<n-1>".
    std::string makeLetters(const std::string& name, int32_t rows) {
        const std::string file =
            makeTable(name, {{"A", "C", 10, 0}, {"B", "C", 20, 0}, {"C", "C", 5, 0}});
        Tdbf t;
        t.setfname(file);
        for (int32_t r = 0; r < rows; ++r) {
            const int32_t row = t.addrow();
            t.setStringValue(0, row, "a" + std::to_string(r));
            t.setStringValue(1, row, "b" + std::to_string(r));
            t.setStringValue(2, row, "c" + std::to_string(r));
        }
        return file;
    }

    // Every value of every row, rows joined by "|", fields by ",".
    static std::string dump(Tdbf& t) {
        std::string out;
        for (int32_t r = 0; r < t.records(); ++r) {
            if (r)
                out += "|";
            for (int32_t i = 0; i < t.getcols(); ++i)
                out += (i ? "," : "") + t.getString(i, r);
        }
        return out;
    }

    static std::string names(const Tdbf& t) {
        std::string out;
        for (int32_t i = 0; i < t.getcols(); ++i)
            out += (i ? "," : "") + t.ColumnName(i);
        return out;
    }

    // The deletion flags of every row.
    static std::string flags(Tdbf& t) {
        std::string out;
        for (int32_t r = 0; r < t.records(); ++r)
            out += t.validRow(r) ? ' ' : '*';
        return out;
    }

    // Sets row `row`'s deletion flag byte in the file directly.
    static void flagRow(const std::string& file, int32_t row, char flag) {
        std::string bytes = readBytes(file);
        const uint32_t header = static_cast<uint8_t>(bytes[8]) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(bytes[9])) << 8);
        const uint32_t record = static_cast<uint8_t>(bytes[10]) |
                                (static_cast<uint32_t>(static_cast<uint8_t>(bytes[11])) << 8);
        bytes[header + record * static_cast<uint32_t>(row)] = flag;
        writeBytes(file, bytes);
    }

    static uint32_t u16(const std::string& b, std::size_t at) {
        return static_cast<uint8_t>(b[at]) |
               (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8);
    }
    static uint32_t u32(const std::string& b, std::size_t at) {
        return u16(b, at) | (u16(b, at + 2) << 16);
    }
};

} // namespace qv::test
