#pragma once

#include "foundation/TqvObject.h"
#include "platform/sys/TStringList.h"
#include "view/TslotChange.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

namespace plat::ui {
class TTimer;
}
class TgobArray;
class TgobMem;
class TgobMirror;
class TliteDB;

// The previous run's undo store, read at start: the store is copied aside as "priorlive.db"
// beside it (through the database library, so a write cut short by a crash is rolled back) and
// its newest state rebuilt: the layer the history started from with every step after it. A store
// emptied by a clean exit gives nothing. A store of the older layout, whose rows are whole
// snapshots, gives its newest row.
class TrestoreLive : public TqvObject {
public:
    QV_CLASS_NAMES(TrestoreLive, "r_backUp")

    explicit TrestoreLive(const std::string& storeFile);
    ~TrestoreLive() override;
    TrestoreLive(const TrestoreLive&) = delete;
    TrestoreLive& operator=(const TrestoreLive&) = delete;

    // A snapshot with objects was found and read into fg.
    bool ffound = false;
    std::unique_ptr<TgobArray> fg;

    // The layer as it stood at that row of the copy, into fg; true when it then holds objects.
    bool load(int32_t serial);

private:
    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TgobMem> gm;
};

// The undo history of the live layer, kept in an SQLite file so that it outlasts a crash: the
// layer the history starts from (table `base`, one whole-layer snapshot) and one row per step
// (table `live`: serial, date, clue, data), whose data is the change that step made (the objects
// it removed and added, TgobMirror's step), so that a save, an undo and a redo cost what the
// step changed, not what the layer holds. The store keeps in memory the layer as it stands at
// the position (`mirror`), which each save compares the layer with.
//
// Count (`fcnt`) is the highest serial present and position (`fpos`) the serial the live layer
// corresponds to; rows 1 to count exist and 0 <= position <= count. Position 0 is the layer as
// it was when the store was last cleared, or as recorded by setBaseline: it is the `base` row,
// not a row of `live`, so the history list and the counts know nothing of it.
//
// Saves come at once (save), 3 seconds after the last of a burst (DelayedSave) or as a minor save
// 10 seconds later (DelayedMinorSave) that overwrites the newest row when that row is the
// position and was itself written by a minor save.
class TbackUpLive : public TqvObject {
public:
    QV_CLASS_NAMES(TbackUpLive, "r_backUp")

    // The store file of this main window: "backUpLive.db" in its instance folder.
    [[nodiscard]] static std::string defaultFileName();

    // Recovers the previous run's store (frestore), then deletes the file and makes it anew.
    explicit TbackUpLive(const std::string& fileName);
    // Empties the table (a clean exit leaves nothing to recover) and drops pending saves.
    ~TbackUpLive() override;
    TbackUpLive(const TbackUpLive&) = delete;
    TbackUpLive& operator=(const TbackUpLive&) = delete;

    // The live layer's collection, set by its owner.
    TgobArray* fg = nullptr;
    std::unique_ptr<TrestoreLive> frestore;
    TNotifyEvent onChange;
    TNotifyEvent onNeedRedraw;

    [[nodiscard]] int32_t count() const { return fcnt; }
    [[nodiscard]] int32_t position() const { return fpos; }
    [[nodiscard]] bool valid() const { return db != nullptr; }

    // The change since the position as a new row, unless the layer is exactly the layer of the
    // position already (two saves of one edit make one undo step, not two).
    void save(const std::string& clue);
    void DelayedSave(const std::string& clue);
    void DelayedSave(int32_t seconds, const std::string& clue);
    void DelayedMinorSave(const std::string& clue);
    // A save at once of an edit that only added objects after the others (a drawing tool's new
    // object): the objects still where they were are taken as the position's state has them,
    // not compared, so that the row costs what was added and not the whole layer. With a save
    // pending it is a plain save, which stores that edit's change with this one.
    void saveAdded(const std::string& clue);
    void applyPending();
    [[nodiscard]] bool pending() const;

    bool undo();
    bool redo();
    // A pending save is an edit that undo takes back (it stores the save first).
    [[nodiscard]] bool undoAvailable() const { return hasState() && (fpos > 0 || pending()); }
    [[nodiscard]] bool redoAvailable() const { return hasState() && fpos < fcnt && !pending(); }
    // False when the layer's state could not be taken (a layer too large for it, memory
    // exhausted; the failure is logged): until the next baseline or clear takes it, no step is
    // saved, undone or redone.
    [[nodiscard]] bool hasState() const;
    void setPos(int32_t serial);
    void GoToPosition(int32_t serial);

    // Deletes every row and records the live layer as it is now as position 0.
    void clear();
    // Records the live layer as it is now as position 0 (after a project's live objects were
    // read into the store just cleared, or a recovered layer was loaded). Every step starts from
    // position 0, so rows left from before are deleted. The state is taken at once; its copy in
    // the file (the `base` row, which only a recovery reads, and then only with rows after it)
    // is written a little later from the message loop, or before the first row if that comes
    // sooner, so that a large layer's first map does not wait for it.
    void setBaseline();
    // The same for a layer just opened with the window: the state is taken from the message
    // loop a little later, or before the store is used, so that a large layer's first map does
    // not wait for it. The caller sees that takeEveryPending runs before anything else can
    // change the layer (the main window: before each key and button press, script and other
    // program's message). Without a message loop the state is taken at once.
    void setBaselineLater();
    // Takes the state that setBaselineLater left to be taken, if it is still to be taken.
    void ensureTaken();
    [[nodiscard]] bool takePending() const { return takePending_; }
    // Takes the state of every store still to take it.
    static void takeEveryPending();
    // Writes the base row now if it is still to be written.
    void writePendingBase();
    [[nodiscard]] bool basePending() const { return basePending_; }
    void clearToPosition(int32_t serial);
    void clearLast();

    bool load(int32_t serial);
    // The places in the live layer the last move through the history (undo, redo, a move to a
    // snapshot) took objects out of and put them in, when it was one step that changed only
    // objects; false when it was not, or was taken already. The live layer's repaint takes it
    // when onNeedRedraw asks for one.
    bool takeLastMove(TslotChange& out);
    // The layer as it stood at that row, into the collection; the position stays.
    bool retrieve(TgobArray& g, int32_t serial);
    // One line per row, oldest first: the time of day, two spaces and the clue.
    plat::TStringList& getList();

    void doTimer(TObject* sender);
    void doMinorTimer(TObject* sender);
    void doBaseTimer(TObject* sender);
    void doTakeTimer(TObject* sender);

private:
    std::unique_ptr<TliteDB> db;
    std::unique_ptr<TgobMem> gm;
    // The layer at the position.
    std::unique_ptr<TgobMirror> mirror;
    std::vector<uint8_t> gmem;
    int32_t fcnt = 0;
    int32_t fpos = 0;
    TslotChange lastMove;
    bool lastMoveKnown = false;
    std::unique_ptr<plat::ui::TTimer> timer;
    std::unique_ptr<plat::ui::TTimer> minorTimer;
    std::unique_ptr<plat::ui::TTimer> baseTimer;
    std::unique_ptr<plat::ui::TTimer> takeTimer;
    bool basePending_ = false;
    bool takePending_ = false;
    std::string fclue;
    bool isMajorUpdate = false;
    plat::TStringList fList;

    void cancelTimers();
    void startTimer(std::unique_ptr<plat::ui::TTimer>& t, uint32_t ms,
                    void (TbackUpLive::*fn)(TObject*));
    // save's work; true when a row was added. With onlyAdded, saveAdded's record.
    bool addRow(const std::string& clue, bool onlyAdded = false);
    void truncateAbove(int32_t serial);
    // The newest row made to lead from the row before it to the layer as it is now.
    bool overwriteNewest();
    // Puts back what the layer holds beyond the position's state (a change no save recorded).
    void discardUnrecorded();
    // Steps the position to the serial one row at a time, and the collection with it when
    // given; false when a row is missing or damaged (the position stays where it got to).
    bool walkTo(int32_t serial, TgobArray* g);
    void writeBase();
    // setBaseline's work, the state taken at once or left to be taken later.
    void baseline(bool later);
    // The layer taken as the state of the position; false, logged, when it cannot be.
    bool takeState();
    void changed();
    void needRedraw();
};

} // namespace qv
