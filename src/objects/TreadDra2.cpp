/*
 * Opens a drawing by indexing its records and decodes an object only when the collection asks for
 * it. Open fills the index and gives the collection one empty slot per record; a later request for
 * an empty slot comes back through onGetItem to doGetItem and getgob. Between reads a timer puts
 * the stream to rest, and reopen wakes it, refusing a file whose identity is not the one indexed.
 * SaveTo reads the objects, writes them and, for the open file itself, indexes it again so that
 * slots and records agree.
 */
#include "objects/TreadDra2.h"

#include "foundation/Streams.h"
#include "foundation/TDelayedEvent.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "geometry/TlineMan.h"
#include "objects/TfileImage.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TwriteDra.h"
#include "objects/r_Dra.h"
#include "objects/r_DraFile.h"
#include "objects/r_wait2.h"
#include "platform/base/Utf8.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Report.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"
#include "symbols/TcustomSymbols.h"
#include "symbols/TsymbolElements.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace qv {

namespace {

// Writes attached content into the temporary folder; the new file's name, empty on failure.
std::string toTempFile(const std::string& storedName, const std::vector<uint8_t>& content) {
    if (!os)
        return {};
    std::string ext;
    // Only ASCII letters and digits after the last dot are kept, ten at most, as the name comes
    // from the drawing: "plan.p/d f" gives "pdf".
    const std::size_t dot = storedName.find_last_of('.');
    if (dot != std::string::npos)
        for (std::size_t k = dot + 1; k < storedName.size() && ext.size() < 10; ++k) {
            const char c = storedName[k];
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
                ext += c;
        }
    const std::string name = os->tempfilename(ext);
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (!f)
        return {};
    const bool ok = std::fwrite(content.data(), 1, content.size(), f) == content.size();
    // The close comes first in the test, so the file is closed either way; it also flushes, so a
    // full disk may show only here. A partial file is removed.
    if (std::fclose(f) != 0 || !ok) {
        std::remove(name.c_str());
        return {};
    }
    return name;
}

bool sameFile(const std::string& a, const std::string& b) {
    if (plat::sameTextAscii(a, b))
        return true;
    // Two spellings may name one file, which the file system can tell; with ec an error, such as a
    // missing file, gives false instead of an exception.
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

} // namespace

TreadDra2::TreadDra2() : g(std::make_unique<TgobArray>()) {
    // The handler holds a bare pointer to this reader, so the destructor has to clear it before
    // the collection goes.
    g->onGetItem = {this, &TreadDra2::doGetItem};
    if (!lineman)
        lineman = new TlineMan();
}

TreadDra2::~TreadDra2() {
    // Writing back needs the stream for objects not read yet, so it comes before the teardown.
    // Damaged or clipped drawings are left out, since g may lack objects the file holds. No
    // exception may leave a destructor.
    try {
        if (g && g->changed() && !fname.empty() && !records.damaged && !fclipping)
            if (!SaveTo(fname))
                log("TreadDra2: could not write back " + fname);
    } catch (...) {
        log("TreadDra2: write back failed");
    }
    // A pending deferred event sees this object freed and drops its call.
    timer = nullptr;
    mem.reset();
    if (g)
        g->onGetItem = nullptr;
    g.reset();
}

// The index and the objects already read stay; the next read makes a new stream through reopen.
void TreadDra2::close() {
    mem.reset();
}

bool TreadDra2::fileOpen() const {
    return mem && !mem->resting();
}

// Makes the stream when close dropped it, or wakes it when it rests. After false no record may be
// read.
bool TreadDra2::reopen() {
    if (fname.empty() || replaced_)
        return false;
    if (mem && !mem->resting())
        return true;
    try {
        if (!mem)
            mem = std::make_unique<Treadstream>(fname);
        else
            mem->setrest(false);
    } catch (const std::exception&) {
        // replaced_ is left alone here, so a file that is only out of reach for now is tried again
        // at the next read.
        return false;
    }
    // The index holds the records of the file as it was opened: another file under the name
    // would hand out other bytes for them.
    if (mem->identity() != openedAs_) {
        mem.reset();
        // This holds until the next Open: later calls return at the top, so the message is logged
        // once.
        replaced_ = true;
        log("TreadDra2: " + fname +
            " was replaced by another program; its objects not read yet are not read from it");
        return false;
    }
    return true;
}

bool TreadDra2::fileReplaced() const {
    return !fname.empty() && (replaced_ || r_Dra::replacedSince(fname, openedAs_));
}

void TreadDra2::keepEditsBeside() {
    // Objects not read yet stay empty: the file that held them is gone.
    replaced_ = true;
    close();
    // An empty result leaves the changed flag set, so the edits still count as unsaved.
    if (!r_Dra::saveEditsBeside(*g, fname).empty())
        g->setChanged(false);
}

void TreadDra2::doTimer(TObject*) {
    timer = nullptr;
    if (mem && !mem->resting())
        mem->setrest(true);
}

void TreadDra2::armTimer() {
    // Every read notes its time; the one timer looks at it when it fires. Restarting the timer
    // at each read would take the window layer's timer list apart and together again for every
    // object of a drawing read whole.
    lastRead_ = plat::tickCount();
    if (!timer && TDelayedEvent::available())
        timer = TDelayedEvent::create(kRestAfterMs, {this, &TreadDra2::doRestTimer});
}

void TreadDra2::doRestTimer(TObject*) {
    timer = nullptr;
    // Reads do not move a running timer, so it can fire too early. If the last read was 300 ms
    // ago, the next timer runs for kRestAfterMs less 300.
    const uint32_t idle = plat::ticksSince(lastRead_);
    if (idle < kRestAfterMs && TDelayedEvent::available()) {
        timer = TDelayedEvent::create(static_cast<int32_t>(kRestAfterMs - idle),
                                      {this, &TreadDra2::doRestTimer});
        return;
    }
    doTimer(nullptr);
}

bool TreadDra2::Open(const std::string& name) {
    // A box of no width fails the vx2 > vx1 test, so the file is indexed whole.
    return Open(name, 0, 0, 0, 0);
}

// Everything tied to the former file is reset first, and changes in g not saved yet are dropped
// with it.
bool TreadDra2::Open(const std::string& name, double vx1, double vy1, double vx2, double vy2) {
    setproc("Open");
    close();
    g->clear();
    g->setlengthOfArray(0);
    records.clearIndex();
    fname = name;
    fcolumns = nullptr;
    fclipping = false;
    flargefile = false;
    replaced_ = false;
    openedAs_ = {};
    try {
        mem = std::make_unique<Treadstream>(name);
        openedAs_ = mem->identity();
    } catch (const std::exception& e) {
        log("TreadDra2: cannot open " + name + ": " + e.what());
        // Without a name reopen refuses and the destructor writes nothing back.
        fname.clear();
        g->setChanged(false);
        return false;
    }
    flargefile = mem->size() > dra::largeFileSize;
    // Clipping needs a large file and a box with width and height; it also bars saving later, as g
    // then lacks the objects outside.
    fclipping = vx2 > vx1 && vy2 > vy1 && flargefile;
    records.keepDrawingFiles = true;
    bool ok = true;
    try {
        // The file box decides whether clipping is worth it: it needs the header first.
        uint8_t h[dra::headerSize];
        mem->setPos(0);
        if (mem->read(h, dra::headerSize) != dra::headerSize)
            throw EReadError("no file header");
        // The box is four 32-bit integers in hundredths, from byte 6 on: 12345 stands for 123.45.
        const double fx1 = dra::getI32(h + 6) / 100.0, fy1 = dra::getI32(h + 10) / 100.0;
        const double fx2 = dra::getI32(h + 14) / 100.0, fy2 = dra::getI32(h + 18) / 100.0;
        // A view around the whole file box would leave nothing out, so the drawing is read
        // unclipped and can be saved.
        if (fclipping && vx1 <= fx1 && vy1 <= fy1 && vx2 >= fx2 && vy2 >= fy2)
            fclipping = false;
        records.index(*mem, fclipping, vx1, vy1, vx2, vy2);
    } catch (const std::exception& e) {
        log("TreadDra2 ERROR pos=0 " + std::string(e.what()));
        // No return yet: the collection is still set up with whatever was indexed before the
        // failure.
        ok = false;
    }
    if (records.damaged)
        log("TreadDra2: " + name + " is damaged; it opens with what could be indexed");
    x1 = g->x1 = records.x1;
    y1 = g->y1 = records.y1;
    x2 = g->x2 = records.x2;
    y2 = g->y2 = records.y2;
    // When clipped, the reader's own bounds shrink to the indexed objects while g keeps the
    // file's: x ranges 5 to 10 and 8 to 20 give 5 to 20.
    if (fclipping && !records.obList.empty()) {
        bool first = true;
        for (int32_t r : records.obList) {
            const TdraBox& b = records.entry(r)->box;
            x1 = first ? b.x1() : std::min(x1, b.x1());
            y1 = first ? b.y1() : std::min(y1, b.y1());
            x2 = first ? b.x2() : std::max(x2, b.x2());
            y2 = first ? b.y2() : std::max(y2, b.y2());
            first = false;
        }
    }
    takeSettings();
    g->setlengthOfArray(static_cast<int32_t>(records.obList.size()));
    // Setting up is no edit; with the flag cleared after it, the destructor does not rewrite an
    // untouched file.
    g->setChanged(false);
    if (!ok) {
        // Keeps the destructor from writing this incomplete collection over the file.
        records.damaged = true;
        return false;
    }
    return true;
}

void TreadDra2::takeSettings() {
    // New objects take data ids above every one the file holds, whatever its "highest id" says
    // (a file another program wrote, or one written with a lower count, still keeps its ids).
    g->highestDataId = records.highestDataId;
    if (records.ini) {
        // The collection owns the settings from here on, and records.ini is left empty.
        g->fini = std::move(records.ini);
        TQVini& ini = *g->fini;
        if (ini.sectionExists("columns")) {
            g->getColumns().loadFromIni(ini);
            g->fcolumns->setname = fname;
            // Borrowed: the schema belongs to g.
            fcolumns = g->fcolumns.get();
        }
        g->HaDecPlaces = ini.readInteger("settings", "hectare dec places", 2);
        g->areaDecPlaces = ini.readInteger("settings", "area dec places", 2);
        g->linearDecPlaces = ini.readInteger("settings", "linear dec places", 2);
        g->projectionDef = ini.readString("context", "projection", "");
        // A missing version counts as 3, and so does one not above zero.
        const double stored = Tos::StrToDoubleUK(ini.readString("settings", "version", "3"));
        g->version = stored > 0 ? stored : 3.0;
        const uint32_t highest = ini.readCardinal("settings", "highest id", 0);
        // The stored number can only raise the count: 500 from the records and 320 here leave 500.
        g->highestDataId = std::max(g->highestDataId, highest);
        dra::mergeSymbols(ini);
    }
    // Each list entry pairs the temporary file's path with the stored name and size; a file that
    // cannot be written out is skipped.
    for (const TdraRecords::Tattached& file : records.drawingFiles) {
        const std::string stored = toTempFile(file.name, file.content);
        if (!stored.empty())
            g->fileList->addObject(
                stored, new TfileImage(file.name, static_cast<int64_t>(file.content.size())));
    }
    records.drawingFiles.clear();
}

int32_t TreadDra2::getcnt() const {
    // This is the size of the index, not of g, which edits may have changed since.
    return static_cast<int32_t>(records.obList.size());
}

const TdraEntry* TreadDra2::entryOf(int32_t i) const {
    // Goes from the place in g to the record's place in obList, then to its entry; null when the
    // object has no record there.
    const int32_t k = g->record(i);
    if (k < 0 || static_cast<std::size_t>(k) >= records.obList.size())
        return nullptr;
    return records.entry(records.obList[static_cast<std::size_t>(k)]);
}

Tgob* TreadDra2::getOb(int32_t i) {
    return g->getItem(i);
}

int32_t TreadDra2::getType(int32_t i) const {
    const TdraEntry* e = entryOf(i);
    return e ? e->type : 0;
}

bool TreadDra2::inView(int32_t i, double bx1, double by1, double bx2, double by2) const {
    const TdraEntry* e = entryOf(i);
    if (!e || !dra::isObjectType(e->type))
        return false;
    const double m = dra::boxMargin;
    // Only the indexed box is used, so nothing is decoded; with the margin added, boxes that just
    // touch count as in view.
    return !(e->box.x2() + m < bx1 || e->box.x1() - m > bx2 || e->box.y2() + m < by1 ||
             e->box.y1() - m > by2);
}

void TreadDra2::doGetItem(TObject*) {
    const int32_t i = g->pendingIndex;
    const int32_t k = g->pendingRecord;
    if (k < 0 || static_cast<std::size_t>(k) >= records.obList.size() || g->slot(i))
        return;
    auto gob = std::make_unique<Tgob>();
    gob->g = g.get();
    gob->index = static_cast<uint32_t>(i);
    Tgob* raw = gob.release();
    // The slot is filled before decoding, so a request for the same object meanwhile finds it, and
    // a failed read leaves the object in place and is not repeated.
    g->putSlot(i, raw);
    getgob(*raw, records.obList[static_cast<std::size_t>(k)]);
    r_wait2::TlongStep::tick();
}

bool TreadDra2::getgob(Tgob& gob, int32_t r) {
    if (!reopen()) {
        gob.clear();
        return false;
    }
    const bool ok = records.getgob(*mem, gob, r, TdraFlavour::indexed);
    if (ok) {
        // Files of the older layout carry data ids only in their object records, which the
        // index does not read: the count follows each object read.
        if (gob.g == g.get() && gob.dataid > g->highestDataId)
            g->highestDataId = gob.dataid;
        try {
            restoreAttachments(gob, r);
        } catch (const std::exception&) {
            // The object keeps what was decoded.
        }
        r_Dra::gobOK(gob);
    }
    // Armed after a failed decode too, since the stream was woken either way.
    armTimer();
    return ok;
}

bool TreadDra2::getAttribute(Tgob& gob, int32_t r) {
    // Unlike getgob, this leaves the object as it is when the file cannot be read.
    if (!reopen())
        return false;
    const bool ok = records.getAttribute(*mem, gob, r, TdraFlavour::indexed);
    armTimer();
    return ok;
}

void TreadDra2::restoreAttachments(Tgob& gob, int32_t r) {
    if (gob.attachments) {
        // The images are deleted by hand before the list is cleared; starting empty, a second read
        // of the object adds no duplicates.
        for (int k = 0; k < gob.attachments->count(); ++k)
            delete gob.attachments->objects(k);
        gob.attachments->clear();
    }
    for (const TdraRecords::Tattached& file : records.attachments(*mem, r)) {
        const std::string stored = toTempFile(file.name, file.content);
        if (stored.empty())
            continue;
        if (!gob.attachments)
            gob.attachments = std::make_unique<plat::TStringList>();
        gob.attachments->addObject(
            stored, new TfileImage(file.name, static_cast<int64_t>(file.content.size())));
    }
}

bool TreadDra2::Read(TgobArray& target, const std::string& name) {
    // Cleared before opening, so a failed read leaves the target empty.
    target.clear();
    const bool ok = Open(name);
    if (!ok)
        return false;
    copyTo(target);
    return ok;
}

void TreadDra2::copyTo(TgobArray& target) {
    // Everything the file holds travels: the objects whole, the schema and the drawing's own
    // settings, attachments, projection and data id count.
    target.copyWhole(*g);
    target.updateBounds();
}

bool TreadDra2::SaveTo(const std::string& name) {
    setproc("SaveTo");
    if (fclipping) {
        const std::string why =
            "The drawing " + fname + " was opened for part of its area only and cannot be saved.";
        log(why);
        plat::report(plat::ReportKind::Warning, why);
        return false;
    }
    const bool own = !fname.empty() && sameFile(name, fname);
    // A file another program put in place is not overwritten; false tells the caller that nothing
    // was written under this name.
    if (own && fileReplaced()) {
        keepEditsBeside();
        return false;
    }
    // Loads every object still unread while the stream can reach the old contents, which the
    // writer may be about to replace.
    for (int32_t i = 0; i < g->getcount(); ++i)
        (void)g->getItem(i);
    TwriteDra writer;
    const bool ok = writer.write(*g, name);
    if (!own)
        return ok;
    if (ok) {
        // The file now holds the collection in its order: index it again, keeping the objects.
        close();
        try {
            mem = std::make_unique<Treadstream>(fname);
            openedAs_ = mem->identity();
            // The drawing's attached files are in g->fileList already, and its settings in
            // g->fini, so neither is taken from the file again.
            records.keepDrawingFiles = false;
            records.index(*mem, false, 0, 0, 0, 0);
            records.ini.reset();
            // Records now follow the order in g: with the second of three objects deleted, the
            // last one goes from record 2 to record 1.
            g->renumberRecords();
            fclipping = false;
            flargefile = mem->size() > dra::largeFileSize;
        } catch (const std::exception& e) {
            log("TreadDra2: cannot reopen " + fname + ": " + e.what());
        }
        // The write itself succeeded, so the edits count as saved even when reopening failed.
        g->setChanged(false);
    }
    return ok;
}

} // namespace qv
