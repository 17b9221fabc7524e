#pragma once

#include "foundation/FoundationFixture.h"
#include "storage/TliteDB.h"
#include "storage/r_sqlite.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace qv::test {

// Runs SQL (or dot commands) through Debian's sqlite3 program on a database file and returns
// what it printed; the peer judges what our layer wrote. Output is one row per line with "|"
// between columns.
inline std::string sqliteCli(const std::string& folder, const std::string& database,
                             const std::string& sql) {
    const std::string script = folder + "cli.sql";
    std::ofstream(script, std::ios::binary | std::ios::trunc) << sql << "\n";
    const std::string cmd = "/usr/bin/sqlite3 -batch '" + database + "' < '" + script + "' 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return "(sqlite3 did not start)";
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    ::pclose(p);
    return out;
}

// A services object on a temporary home, one database file in it and the CLI peer at hand.
class LiteDBFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        path = home->path() + "test.db";
    }
    void TearDown() override {
        r_sqlite::finalization();
        FoundationFixture::TearDown();
    }
    // An object open on `path`.
    std::unique_ptr<TliteDB> open() {
        auto db = std::make_unique<TliteDB>();
        db->setfile(path);
        return db;
    }
    std::string cli(const std::string& sql) const { return sqliteCli(home->path(), path, sql); }
    [[nodiscard]] bool reported(const std::string& part) const {
        for (const auto& r : reports)
            if (r.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::string path;
};

} // namespace qv::test
