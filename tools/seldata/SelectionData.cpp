/*
 * Fills an array with pseudo-random point objects drawn from a seed, and writes an array's objects
 * out as an SQL script that builds a matching table. Both sides address the columns by position, 0
 * to 2, so the script depends on the order in which the filling step lays them out.
 */
#include "seldata/SelectionData.h"

#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "storage/Tcolumns.h"

#include <array>

namespace qv::seldata {

namespace {

// The xorshift generator: a fixed seed gives the same values everywhere.
class XorShift {
public:
    // A zero state would stay zero through every shift and xor, so a zero seed is replaced.
    explicit XorShift(uint64_t seed) : state_(seed != 0 ? seed : defaultSeed) {}
    uint64_t operator()() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to n - 1; n must be above zero.
    int32_t below(int32_t n) { return static_cast<int32_t>((*this)() % static_cast<uint64_t>(n)); }

private:
    uint64_t state_;
};

constexpr std::array<const char*, 8> words = {"Oak",   "Ash", "Elm",       "Yew",
                                              "Birch", "oak", "Hazel Row", "Mill Lane"};

} // namespace

void fill(TgobArray& g, int32_t count, uint64_t seed) {
    // Columns already present are kept, and must then take name, count and ratio at positions 0, 1
    // and 2.
    if (!g.hasColumns() || g.columns().getcount() == 0) {
        g.addColumn("name", "", 1);
        g.addColumn("count", "", 0, 3);
        g.addColumn("ratio", "", 2, 6);
    }
    XorShift next(seed);
    for (int32_t i = 0; i < count; ++i) {
        Tgob* gob = g.addPoint(next.below(100000), next.below(100000));
        gob->fcaption = "C" + std::to_string(next.below(100));
        // Draws 0 to 32: 13 picks words[5], "oak", while 32 alone leaves the name empty.
        const int32_t w = next.below(static_cast<int32_t>(words.size()) * 4 + 1);
        gob->setRawValue(0, w < static_cast<int32_t>(words.size()) * 4
                                ? std::string(words[static_cast<std::size_t>(w) % words.size()]) +
                                      " " + std::to_string(next.below(1000))
                                : std::string());
        // Ranges from -50 to 9999, so negative counts occur.
        gob->setRawValue(1, std::to_string(next.below(10050) - 50));
        gob->setRawValue(2, Tos::DoubleToStrUK(2, next.below(100000) / 100.0));
    }
}

std::string sqlQuoted(const std::string& text) {
    std::string out = "'";
    for (const char ch : text) {
        out += ch;
        if (ch == '\'')
            out += '\'';
    }
    return out + "'";
}

std::string sqlScript(TgobArray& g) {
    std::string sql = "CREATE TABLE t (rowid INTEGER PRIMARY KEY, caption TEXT, name TEXT, "
                      "count INTEGER, ratio REAL);\nBEGIN;\n";
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* gob = g.getItem(i);
        if (!gob)
            continue;
        // The rowid is the index plus one, so a skipped null item leaves a gap rather than
        // shifting later rows. Count and ratio go in unquoted and must hold numeric text.
        sql += "INSERT INTO t VALUES (" + std::to_string(i + 1) + "," + sqlQuoted(gob->fcaption) +
               "," + sqlQuoted(gob->rawValue(0)) + "," + gob->rawValue(1) + "," + gob->rawValue(2) +
               ");\n";
    }
    return sql + "COMMIT;\n";
}

} // namespace qv::seldata
