#pragma once

#include "foundation/FoundationFixture.h"

#include "geometry/TlineMan.h"
#include "geometry/Ttrig.h"
#include "storage/r_sqlite.h"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace qv::test {

// Writes the outside tables the link tests open, with Debian's Python (struct for the dBase
// file, openpyxl for the workbook), so the fixtures come from a writer other than ours:
//   parcels.dbf  PARCEL C(10), OWNER C(20), AREA N(8,2): P1 Ann 1.50, p2 Bob 2.00, P1 Dup 3.00
//   parcels.csv  REF, OWNER: A1 Ann, B2 "Smith, J", C3 Cy
//   book.xlsx    sheets "Parcels" (REF, OWNER: X1 Xena, Y2 Yves) and "Other" (K: k1)
inline const char* const kTablesScript = R"PY(
import sys, struct, openpyxl
folder = sys.argv[1]

fields = [("PARCEL", "C", 10, 0), ("OWNER", "C", 20, 0), ("AREA", "N", 8, 2)]
rows = [("P1", "Ann", "1.50"), ("p2", "Bob", "2.00"), ("P1", "Dup", "3.00")]
record = 1 + sum(f[2] for f in fields)
header = 32 + 32 * len(fields) + 1
with open(folder + "parcels.dbf", "wb") as f:
    f.write(struct.pack("<BBBBIHH20x", 3, 126, 1, 1, len(rows), header, record))
    for name, kind, width, dec in fields:
        f.write(struct.pack("<11sc4xBB14x", name.encode(), kind.encode(), width, dec))
    f.write(b"\r")
    for r in rows:
        f.write(b" ")
        for (name, kind, width, dec), v in zip(fields, r):
            f.write((v.rjust(width) if kind == "N" else v.ljust(width)).encode())
    f.write(b"\x1a")

with open(folder + "parcels.csv", "w", newline="") as f:
    f.write('REF,OWNER\r\nA1,Ann\r\nB2,"Smith, J"\r\nC3,Cy\r\n')

wb = openpyxl.Workbook()
ws = wb.active
ws.title = "Parcels"
ws.append(["REF", "OWNER"])
ws.append(["X1", "Xena"])
ws.append(["Y2", "Yves"])
other = wb.create_sheet("Other")
other.append(["K"])
other.append(["k1"])
wb.save(folder + "book.xlsx")
)PY";

// Runs a Python script, written into `folder`, with its arguments; its output (with errors).
inline std::string runPython(const std::string& folder, const std::string& script,
                             const std::string& args) {
    const std::string file = folder + "qv_data_peer.py";
    std::ofstream(file, std::ios::binary) << script;
    const std::string cmd = "/usr/bin/python3 '" + file + "' " + args + " 2>&1";
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p)
        return "no python";
    char b[4096];
    for (std::size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;)
        out.append(b, n);
    if (::pclose(p) != 0)
        out += " (failed)";
    return out;
}

// The whole content of a file; empty when it cannot be read.
inline std::string fileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class DataFixture : public FoundationFixture {
protected:
    void SetUp() override {
        FoundationFixture::SetUp();
        // Drawing sources measure lengths and areas through the geometry services.
        if (!trig) {
            trig = new Ttrig();
            lineman = new TlineMan();
            ownGeometry = true;
        }
        folder = home->path() + "tables/";
        os->MakeDirectory(folder);
        ASSERT_EQ(python(kTablesScript, "'" + folder + "'"), "");
    }
    void TearDown() override {
        r_sqlite::finalization();
        if (ownGeometry) {
            delete lineman;
            lineman = nullptr;
            delete trig;
            trig = nullptr;
        }
        FoundationFixture::TearDown();
    }
    // Runs a Python script with its arguments; its output (with errors). The script is written
    // into the test's own home folder.
    [[nodiscard]] std::string python(const std::string& script, const std::string& args) const {
        return runPython(home->path(), script, args);
    }
    std::string folder;

private:
    bool ownGeometry = false;
};

} // namespace qv::test
