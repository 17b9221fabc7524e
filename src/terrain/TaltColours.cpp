/*
 * Turns heights into colours by fading between fixed anchor colours, and keeps those colours in a
 * database table. The constructor makes a missing table, fills it with the defaults through saveto
 * and then reads it with load. Both walk rows_, which ties each row id to its member, so the two
 * agree on the ids. The getcolour overloads all end in the one that takes an intensity and a
 * height.
 */
#include "terrain/TaltColours.h"

#include "foundation/r_colour.h"
#include "platform/base/DelphiMath.h"
#include "storage/TliteDB.h"
#include "storage/TsqlBase.h"

#include <algorithm>
#include <cmath>

namespace qv {

// The ids are the keys stored in the table: with one changed here, load no longer finds the row in
// existing databases and that colour keeps its default.
const TaltColours::Row TaltColours::rows_[10] = {
    {"alt minus 100", &TaltColours::mMinus100},
    {"alt minus 10", &TaltColours::mMinus10},
    {"alt minus 0", &TaltColours::mMinus0},
    {"alt 0", &TaltColours::m0},
    {"alt 150", &TaltColours::m150},
    {"alt 300", &TaltColours::m300},
    {"alt 450", &TaltColours::m450},
    {"alt 1000", &TaltColours::m1000},
    {"alt 1500", &TaltColours::m1500},
    {"contour colour", &TaltColours::contour},
};

TaltColours::TaltColours(TliteDB* database) : db(database) {
    if (db == nullptr || !db->valid())
        return;
    if (!db->tableExists(tableName)) {
        // A database the user cannot write keeps the defaults.
        if (db->readOnly())
            return;
        db->startTable(tableName);
        db->addField("id", 1);
        db->addField("b", 3);
        db->addField("g", 3);
        db->addField("r", 3);
        db->addField("comment", 1);
        if (db->finishTable() < 0)
            return;
        saveto(tableName);
    }
    load(tableName);
}

void TaltColours::load(const std::string& table) {
    if (db == nullptr)
        return;
    const std::string head = "SELECT b,g,r FROM " + TsqlBase::quoteName(table) + " WHERE `id` = ?";
    for (const Row& row : rows_) {
        // A query that cannot be started skips only this colour; one that did start is finished
        // below whether or not it gave a row.
        sqlite3_stmt* st = db->start(head, {std::string(row.id)});
        if (st == nullptr)
            continue;
        if (db->getnext(st)) {
            Tbgr& c = this->*row.field;
            // Only the low eight bits are kept, so a stored 300 becomes 44.
            c.b = static_cast<uint8_t>(db->getint(st, 0) & 0xff);
            c.g = static_cast<uint8_t>(db->getint(st, 1) & 0xff);
            c.r = static_cast<uint8_t>(db->getint(st, 2) & 0xff);
        }
        db->finish(st);
    }
    // Cleared first, so a query that fails or a text other than exactly "yes" also leaves the sea
    // tints off.
    withsea = false;
    if (sqlite3_stmt* st = db->start("SELECT `comment` FROM " + TsqlBase::quoteName(table) +
                                     " WHERE `id` = 'with sea'");
        st != nullptr) {
        if (db->getnext(st))
            withsea = db->getstr(st, 0) == "yes";
        db->finish(st);
    }
}

void TaltColours::saveto(const std::string& table) {
    if (db == nullptr)
        return;
    db->beginUpdate();
    db->Delete(table, "");
    const auto value = [](int v) { return std::to_string(v); };
    for (const Row& row : rows_) {
        const Tbgr& c = this->*row.field;
        // The values carry no column names, so their order must stay that of the addField calls:
        // id, b, g, r, comment.
        db->addnewRow(table, TsqlBase::q(row.id) + "," + value(c.b) + "," + value(c.g) + "," +
                                 value(c.r) + ",''");
    }
    // The flag travels in the comment column; the three zeros only fill the colour columns.
    db->addnewRow(table, std::string("'with sea',0,0,0,") + (withsea ? "'yes'" : "'no'"));
    db->endUpdate();
}

namespace {

Tbgr fadeBgr(const Tbgr& from, const Tbgr& to, double fraction) {
    // The clamp keeps fractions beyond either end at the end colour; fadeByte is given percent, so
    // 0.25 goes in as 25.
    const double percent = std::clamp(fraction, 0.0, 1.0) * 100.0;
    return Tbgr{r_colour::fadeByte(from.b, to.b, percent),
                r_colour::fadeByte(from.g, to.g, percent),
                r_colour::fadeByte(from.r, to.r, percent)};
}

} // namespace

void TaltColours::getcolour(Tbgr& colour, double intensity, double z) const {
    // A height that is not a number would pass through the clamp unchanged, so it is tinted as 0.
    if (std::isnan(z))
        z = 0;
    z = std::clamp(z, -100.0, 1500.0);
    // Anchors are compared in whole hundredths of a metre: 75 m gives 7500, halfway from m0 to
    // m150, and -55 m gives -5500, halfway from mMinus100 to mMinus10. A height of 0.004 rounds to
    // 0 and counts as sea level. With the sea tints on, 0 gives mMinus0, while heights just above
    // start from m0.
    const double n = plat::roundEven(z * 100);
    if (n <= 0 && !withsea)
        colour = m0;
    else if (n <= -1000)
        colour = fadeBgr(mMinus100, mMinus10, (n + 10000) / 9000);
    else if (n <= 0)
        colour = fadeBgr(mMinus10, mMinus0, (n + 1000) / 1000);
    else if (n <= 15000)
        colour = fadeBgr(m0, m150, n / 15000);
    else if (n <= 30000)
        colour = fadeBgr(m150, m300, (n - 15000) / 15000);
    else if (n <= 45000)
        colour = fadeBgr(m300, m450, (n - 30000) / 15000);
    else if (n <= 100000)
        colour = fadeBgr(m450, m1000, (n - 45000) / 55000);
    else
        colour = fadeBgr(m1000, m1500, (n - 100000) / 50000);
    // Intensity 0 or below gives white; 100 and above leave the tint as it is.
    if (intensity < 100)
        colour = fadeBgr(Tbgr{255, 255, 255}, colour, intensity / 100);
}

TColor TaltColours::getcolour(double intensity, double z) const {
    Tbgr c;
    getcolour(c, intensity, z);
    // The default m0 (blue 70, green 235, red 180) gives 0x46EBB4.
    return static_cast<TColor>(c.r | (c.g << 8) | (c.b << 16));
}

void TaltColours::getcolour(Tbgr& colour, double z, double minz, double maxz) const {
    const double span = maxz - minz;
    // With a range of 200 to 600, height 300 becomes 375 and lies halfway between m300 and m450.
    // An empty range gives 0 instead of dividing by it.
    getcolour(colour, 100, span != 0 ? (z - minz) / span * 1500 : 0);
}

} // namespace qv
