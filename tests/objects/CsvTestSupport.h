#pragma once

#include "foundation/FoundationFixture.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace qv::test {

inline std::string readCsvBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeCsvBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// What a command printed on standard output; `status` gets its exit status.
inline std::string csvCommand(const std::string& command, int& status) {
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

// What a command printed, with a test failure when it did not exit with status 0.
inline std::string peerOutput(const std::string& command) {
    int status = 0;
    std::string out = csvCommand(command, status);
    EXPECT_EQ(status, 0) << command;
    return out;
}

// The rows of a CSV file (Windows-1252) as Python's csv module reads them, as JSON.
inline std::string pythonCsvRows(const std::string& file) {
    return peerOutput("/usr/bin/python3 -c \"import csv, json, sys\n"
                      "print(json.dumps(list(csv.reader(open(sys.argv[1], newline='', "
                      "encoding='cp1252')))))\" '" +
                      file + "'");
}

// The fields (name, type, length, decimals) and the rows of a dBase table as dbfread reads
// them, one line each.
inline std::string dbfreadRows(const std::string& file) {
    return peerOutput("/usr/bin/python3 -c \"import sys\nfrom dbfread import DBF\n"
                      "t = DBF(sys.argv[1], encoding='cp1252')\n"
                      "print(';'.join('%s %s %d %d' % (f.name, f.type, f.length, "
                      "f.decimal_count) for f in t.fields))\nfor r in t: "
                      "print('|'.join(repr(v) for v in r.values()))\" '" +
                      file + "'");
}

class CsvFixture : public FoundationFixture {
protected:
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
    std::string file(const std::string& name, const std::string& bytes) const {
        writeCsvBytes(path(name), bytes);
        return path(name);
    }
};

} // namespace qv::test
