/*
 * Gives the drawing tests raw access to file bytes and a second way to build a drawing file, apart
 * from the C++ writer. describe turns a collection into JSON text, using jsonText and jsonNumber
 * for the values, and assembled hands that text to a Python script and returns the bytes of the
 * file it made. A test can then set those bytes beside the program's own.
 */
#pragma once

#include "foundation/UiFixture.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qv::test {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file, so callers that
// care must check the size.
inline Bytes fileBytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole file. The stream closes on return, so a reader opened next sees the complete
// bytes.
inline void putBytes(const std::string& name, const Bytes& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Reads four bytes with the lowest first: 18 00 00 00 in hex gives 24. The value is built
// unsigned, so a set top bit turns into a negative number only in the final cast. An offset too
// near the end throws from at().
inline int32_t i32At(const Bytes& b, std::size_t at) {
    uint32_t v = 0;
    for (std::size_t k = 4; k-- > 0;)
        v = v << 8 | b.at(at + k);
    return static_cast<int32_t>(v);
}

inline std::string jsonText(const std::string& s) {
    std::string r = "\"";
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up are negative and would count as control
        // characters in the comparison below.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            r += '\\';
            r += c;
        } else if (u < 0x20) {
            char e[8];
            std::snprintf(e, sizeof e, "\\u%04x", u);
            r += e;
        } else {
            r += c;
        }
    }
    return r + "\"";
}

// Seventeen significant digits are enough for a double to read back as the same value; 0.1 comes
// out as 0.10000000000000001. The value must be finite, since JSON has no number for infinity or
// NaN.
inline std::string jsonNumber(double v) {
    std::ostringstream s;
    s.precision(17);
    s << v;
    return s.str();
}

// The description of a collection that tests/data/objects/dra_bytes.py assembles a file from.
inline std::string describe(TgobArray& g, bool older = false) {
    std::string j = "{\"highest_id\": " + std::to_string(g.highestDataId) +
                    ", \"version\": \"3.000000\", \"older\": " + (older ? "true" : "false") +
                    ", \"objects\": [";
    for (int32_t i = 0; i < g.getcount(); ++i) {
        const Tgob& o = *g.getItem(i);
        if (i > 0)
            j += ", ";
        j += "{\"type\": " + std::to_string(o.fobtype) + ", \"parts\": [";
        // Parts nest as part, vertex, coordinate: a line from 0,0 to 5,5 becomes [[[0, 0], [5,
        // 5]]]. An object without parts gives an empty list.
        for (std::size_t p = 0; p < o.xy.size(); ++p) {
            j += p ? ", [" : "[";
            for (std::size_t k = 0; k < o.xy[p].size(); ++k)
                j += std::string(k ? ", " : "") + "[" + jsonNumber(o.xy[p][k].x) + ", " +
                     jsonNumber(o.xy[p][k].y) + "]";
            j += "]";
        }
        j += "], \"caption\": " + jsonText(o.fcaption) + ", \"id\": " + jsonText(o.fid) +
             ", \"uid\": " + std::to_string(o.uid) + ", \"dataid\": " + std::to_string(o.dataid) +
             ", \"style\": " + std::to_string(o.styleNumber) +
             ", \"labelx\": " + jsonNumber(o.labelx) + ", \"labely\": " + jsonNumber(o.labely) +
             ", \"labelRotation\": " + jsonNumber(o.labelRotation) +
             ", \"labelJustify\": " + std::to_string(o.labelJustify) +
             ", \"labelFactor\": " + jsonNumber(o.labelFactor) +
             ", \"textheight\": " + jsonNumber(o.textheight) +
             ", \"textrotation\": " + jsonNumber(o.textrotation) +
             ", \"hjustify\": " + std::to_string(o.fHjustify) +
             ", \"vjustify\": " + std::to_string(o.fVjustify) +
             ", \"tipx\": " + jsonNumber(o.tipx) + ", \"tipy\": " + jsonNumber(o.tipy) +
             ", \"tipType\": " + std::to_string(o.tipType) +
             ", \"symbolMultiply\": " + std::to_string(o.symbolMultiply) +
             ", \"z\": " + jsonNumber(o.z) + ", \"parentuid\": " + std::to_string(o.parentuid) +
             ", \"justifyFlags\": " + std::to_string(o.justifyFlags) + ", \"values\": [";
        // An object may have no value list at all; it is then described by an empty array.
        if (o.fdataList)
            for (int k = 0; k < o.fdataList->count(); ++k)
                j += std::string(k ? ", " : "") + jsonText(std::string((*o.fdataList)[k]));
        j += "], \"pairs\": [";
        for (std::size_t k = 0; k < o.microstyle.size(); ++k)
            j += std::string(k ? ", " : "") + "[" + std::to_string(o.microstyle[k].x) + ", " +
                 std::to_string(o.microstyle[k].y) + "]";
        j += "], \"notes\": " + jsonText(o.notes) + ", \"category\": " + jsonText(o.category) + "}";
    }
    return j + "]}";
}

// The file the Python script assembles from the description.
inline Bytes assembled(const std::string& description, const std::string& folder) {
    // The names are joined on directly, so the folder must end with its separator.
    const std::string in = folder + "description.json";
    const std::string out = folder + "assembled.dra";
    {
        // The block closes the stream, so the description is on disk in full before the script
        // reads it.
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f << description;
    }
    // Without the variable the script is looked for relative to the current directory.
    const char* data = std::getenv("QV_TEST_DATA");
    const std::string script = std::string(data ? data : "tests/data") + "/objects/dra_bytes.py";
    const std::string command = "/usr/bin/python3 '" + script + "' '" + out + "' < '" + in + "'";
    // A failing script marks the test as failed but does not stop it; the caller still gets
    // whatever bytes the output file holds.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return fileBytes(out);
}

class DraFixture : public UiFixture {
protected:
    [[nodiscard]] std::string path(const std::string& name) const { return home->path() + name; }
};

} // namespace qv::test
