#pragma once

#include "foundation/TqvObject.h"
#include "foundation/r_types.h"
#include "platform/sys/FileIO.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class Tgob;
class TgobArray;
class TQVini;
class TwriteStream;

// Where a save put each object in its file: what lets the next save of the same collection to
// the same file copy the objects that did not change as the bytes they are. An object's records
// are a function of the object alone and of the running box in its attribute record's header,
// so an object whose sum is the same is copied and, when the running box before it moved, only
// that box is written anew.
struct TdraLayout {
    struct Tplace {
        const Tgob* gob = nullptr;     // where to look first; never read through
        uint64_t sum = 0;              // draObjectSum of the object as written
        int64_t at = 0;                // its first record
        uint32_t size = 0;             // its records together
        uint32_t attributesAt = 0;     // its attribute record, from `at`
        int32_t box[4] = {0, 0, 0, 0}; // the running box in that record's header
        uint8_t last22[2] = {0, 0};    // bytes 22 and 23 of its last record's header
    };
    std::string file;
    plat::FileIdentity identity; // of the file as written
    std::vector<Tplace> places;
    void clear() {
        file.clear();
        places.clear();
    }
};

// A 64-bit sum of everything of an object that goes into its drawing-file records, with its box
// as it stands (the writer sets the box from the geometry first). An object with attached files
// has no sum (0): its records are always written anew.
[[nodiscard]] uint64_t draObjectSum(const Tgob& gob);

// Writes drawing files, either a whole collection at once (write, writeState) or one object at a
// time (start, writeGob for each object, writeColumns, finish).
//
// The file is written beside its target under a temporary name and takes the target's name only
// when finish has written it completely: a save that fails or is aborted leaves the old file as
// it was and removes the incomplete one. Objects whose geometry is not usable for their type, or
// whose coordinates do not fit the file's int32 hundredths, are refused and marked rejected
// (state 64).
class TwriteDra : public TqvObject {
public:
    QV_CLASS_NAMES(TwriteDra, "r_writeDra")

    TwriteDra();
    ~TwriteDra() override;

    std::unique_ptr<TwriteStream> mem;
    std::vector<uint8_t> buf;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0; // running box of the objects written
    int32_t obcnt = 0;
    std::string fname;
    std::string err;
    bool abort = false;
    bool anystate = false;
    // Objects a full save refused and removed from the collection.
    int32_t rejected = 0;
    // When set, a save fills it with where each object went (and the file's identity).
    TdraLayout* layout = nullptr;
    // When set and it describes the file being replaced as it still is, a save copies each
    // object that is the same as when that file was written from it; the file is the same,
    // byte for byte, as one written whole. Objects copied by the last save.
    const TdraLayout* previous = nullptr;
    int32_t copied = 0;

    // Starts a new file: the file header and the version record. False when the file cannot be
    // created.
    bool start(const std::string& name);
    // Writes one object with its attributes and attachments. False when the object is refused,
    // when writing failed (abort is then set) or after an abort.
    bool writeGob(Tgob& gob);
    // The drawing's attached files, its settings file and the closing pointer. False after an
    // abort or when writing failed.
    bool writeColumns(TgobArray& collection);
    // Completes the header and gives the file its name. False after an abort or when writing
    // failed; the incomplete file is then removed and an older file of that name stays.
    bool finish();
    // Every object whatever its state.
    bool write(TgobArray& collection, const std::string& name);
    bool writeState(TgobArray& collection, const std::string& name, int32_t state);
    // The objects in the state (of the index list when given). True when the file was written
    // completely; refused objects are removed from the collection and counted in `rejected`.
    bool writeState(TgobArray& collection, const std::string& name, const TiList* list,
                    int32_t state);
    // One file record (codes 65, 66, 67) with the content of a file on disk or of memory.
    bool writeFile(uint8_t recordCode, const std::string& contentFile,
                   const std::vector<uint8_t>* content, const std::string& storedName);
    bool writeIni(TQVini& ini);

private:
    void header(uint8_t recordCode, double bx1, double by1, double bx2, double by2, bool plusOne);
    void put(const std::vector<uint8_t>& bytes);
    void writeAttributes(Tgob& gob);
    void writeAttachments(Tgob& gob);
    bool streamOk() const;
    void failAll(const std::string& why);
    bool copyUnchanged(Tgob& gob, uint64_t sum);
    void flushCopies();
    int prevFd = -1;
    std::unordered_map<const Tgob*, std::size_t> prevWhere;
    std::size_t prevNext = 0;
    int64_t runFrom = 0, runSize = 0; // bytes of the old file waiting to be copied
    uint64_t pendingSum = 0;
    int64_t written = 0; // bytes written and waiting to be copied: where the next record goes
    int32_t lastBox[4] = {0, 0, 0, 0}; // the running box of the last attribute record
    std::vector<TdraLayout::Tplace> newPlaces;
};

// Whether an object can be written: usable geometry for a type the file has a record for, and
// finite coordinates and label position inside the int32 hundredths of the file.
[[nodiscard]] bool draWritable(const Tgob& gob);

} // namespace qv
