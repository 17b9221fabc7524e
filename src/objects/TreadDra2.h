#pragma once

#include "foundation/TqvObject.h"
#include "objects/TdraRecords.h"
#include "platform/sys/FileIO.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

class TDelayedEvent;
class Tgob;
class TgobArray;
class Treadstream;
class Tcolumns;

// Presents a drawing file as an object collection whose slots stay empty until they are read:
// opening indexes every record in one pass, and reading an empty slot decodes that object from
// the file. The file is released 100 ms after the last read (a deferred event of the message
// loop) and taken up again by the next one.
//
// Files above 10,000,000 bytes may be opened clipped to a view: objects outside it are not even
// indexed. Such a reader holds only part of the file and never writes it back. Nor is a damaged
// file (one whose record walk ended early) ever written back.
//
// The reader notes the file's identity (device, inode, size, modification time) when it indexes
// it. A file that another program replaced or rewrote in the meantime is neither read from (its
// records are no longer the ones indexed) nor written over: the edits go to a file beside it and
// the user is told.
class TreadDra2 : public TqvObject {
public:
    QV_CLASS_NAMES(TreadDra2, "r_readDra2")

    TreadDra2();
    // Writes a changed collection back to its file first (atomically), unless the file was
    // damaged or opened clipped.
    ~TreadDra2() override;

    TdraRecords records;
    bool flargefile = false;
    bool fclipping = false;
    Tcolumns* fcolumns = nullptr; // the collection's own schema
    std::unique_ptr<TgobArray> g;
    std::unique_ptr<Treadstream> mem;
    std::string fname;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // Indexes the file. True for a drawing file that could be opened and indexed, also when it
    // holds no object; false when it cannot be opened or has no file header.
    bool Open(const std::string& name);
    bool Open(const std::string& name, double vx1, double vy1, double vx2, double vy2);
    // Copies a whole file into another collection; the result is that of Open.
    bool Read(TgobArray& target, const std::string& name);
    // Empties the collection and copies the open file into it, every object read.
    void copyTo(TgobArray& target);
    // Writes the collection to a drawing file (every object read first). The target is replaced
    // only when the new file is complete; false when it could not be written, and always for a
    // reader opened clipped to a view. The collection keeps its objects. The reader's own file,
    // once another program replaced it, is not written: the edits go beside it (false).
    bool SaveTo(const std::string& name);

    [[nodiscard]] int32_t getcnt() const;
    [[nodiscard]] uint32_t fObCount() const { return static_cast<uint32_t>(records.obList.size()); }
    [[nodiscard]] uint32_t fcount() const { return static_cast<uint32_t>(records.a.size()); }
    [[nodiscard]] int32_t draVersion() const { return records.draVersion; }
    [[nodiscard]] bool damaged() const { return records.damaged; }
    Tgob* getOb(int32_t i);
    // The type of the object's record, without reading it; 0 outside the objects.
    [[nodiscard]] int32_t getType(int32_t i) const;
    // Whether the object's indexed box (widened by 0.01) meets the box; objects only.
    [[nodiscard]] bool inView(int32_t i, double bx1, double by1, double bx2, double by2) const;
    bool getgob(Tgob& gob, int32_t r);
    bool getAttribute(Tgob& gob, int32_t r);
    // Whether the file is open now (it is released 100 ms after the last read).
    [[nodiscard]] bool fileOpen() const;
    // The identity of the file as it was indexed.
    [[nodiscard]] const plat::FileIdentity& openedAs() const { return openedAs_; }
    // Whether the file on disk is no longer the one indexed (replaced, rewritten or removed).
    [[nodiscard]] bool fileReplaced() const;
    // Closes the file (what the timer does).
    void doTimer(TObject* sender);

private:
    // The file rests this long after the last read.
    static constexpr uint32_t kRestAfterMs = 100;

    void doGetItem(TObject* sender);
    void doRestTimer(TObject* sender);
    void close();
    bool reopen();
    void armTimer();
    void takeSettings();
    void restoreAttachments(Tgob& gob, int32_t r);
    [[nodiscard]] const TdraEntry* entryOf(int32_t i) const;

    // Writes the collection beside a file that was replaced and, once written, marks it saved.
    void keepEditsBeside();

    TDelayedEvent* timer = nullptr;
    uint32_t lastRead_ = 0; // the clock's milliseconds at the last read
    plat::FileIdentity openedAs_;
    bool replaced_ = false; // seen replaced when taking the file up again
};

} // namespace qv
