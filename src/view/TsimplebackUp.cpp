/*
 * Keeps an undo history as numbered files, where count is the number of the file last written or
 * read back. Undo and redo read the neighbouring file and move count only once the read has
 * worked: with files 1 to 3 and count 3, undo reads 2.dra and leaves 3.dra for redo. The timer and
 * the calls without an argument work on fg, which openProject sets, so they do nothing before
 * that.
 */
#include "view/TsimplebackUp.h"

#include "foundation/Tos.h"
#include "objects/TgobArray.h"
#include "objects/TreadDra2.h"
#include "objects/TwriteDra.h"
#include "platform/ui/Timer.h"
#include "view/r_backUp.h"

#include <unistd.h>

namespace qv {

namespace {

bool exists(const std::string& name) {
    return ::access(name.c_str(), F_OK) == 0;
}

void raise(const TNotifyEvent& e, TObject* sender) {
    if (e)
        e(sender);
}

} // namespace

TsimplebackUp::TsimplebackUp(const std::string& folder)
    : dir(folder.empty() ? r_backUp::instanceFolder() + "backup/" : folder) {
    // fileName joins the number straight onto dir, so the slash must be there.
    if (!dir.empty() && dir.back() != '/')
        dir += '/';
    if (os)
        os->MakeDirectory(dir);
}

TsimplebackUp::~TsimplebackUp() {
    // An exception leaving a destructor would end the program.
    try {
        clear();
    } catch (...) {
        log("emptying the back-up folder failed");
    }
}

std::string TsimplebackUp::fileName(int32_t number) const {
    return dir + std::to_string(number) + ".dra";
}

void TsimplebackUp::cancel() {
    if (timer)
        timer->setEnabled(false);
}

void TsimplebackUp::openProject(TgobArray& collection) {
    clear();
    fg = &collection;
    backUp(collection);
}

void TsimplebackUp::backUp(TgobArray& collection) {
    // A delayed back-up still waiting would only store this same state again.
    cancel();
    TwriteDra writer;
    if (!writer.write(collection, fileName(count + 1)))
        return; // the history stays as it was
    ++count;
    // Stops at the first missing number, relying on the files being numbered without gaps.
    for (int32_t k = count + 1; exists(fileName(k)); ++k)
        ::unlink(fileName(k).c_str());
    raise(onStatus, this);
}

void TsimplebackUp::DelayedBackUp() {
    if (!timer) {
        timer = std::make_unique<plat::ui::TTimer>(nullptr);
        timer->setOnTimer(TNotifyEvent(this, &TsimplebackUp::doTimer));
    }
    // Each call starts the wait afresh, so a run of quick edits ends in one back-up.
    timer->setEnabled(false);
    timer->setInterval(static_cast<uint32_t>(interval) * 1000u);
    timer->setEnabled(true);
}

void TsimplebackUp::doTimer(TObject*) {
    // Makes the repeating timer fire just once.
    cancel();
    if (fg)
        backUp(*fg);
}

bool TsimplebackUp::undoAvailable() const {
    // The first file holds the opening state, below which there is nothing to go back to.
    return count >= 2 && exists(fileName(count - 1));
}

bool TsimplebackUp::redoAvailable() const {
    return exists(fileName(count + 1));
}

bool TsimplebackUp::readInto(TgobArray& collection, int32_t number) {
    // The reader empties the collection first: only a file that is there is read.
    if (!exists(fileName(number)))
        return false;
    TreadDra2 reader;
    return reader.Read(collection, fileName(number));
}

bool TsimplebackUp::undo(TgobArray& collection) {
    if (!undoAvailable())
        return false;
    // A pending back-up would otherwise store the restored state as a new number and delete the
    // files kept for redo.
    cancel();
    if (!readInto(collection, count - 1))
        return false;
    --count;
    raise(onNeedsUpdate, this);
    raise(onStatus, this);
    return true;
}

bool TsimplebackUp::undo() {
    if (!fg || !undo(*fg))
        return false;
    raise(onRedrawLivelayer, this);
    return true;
}

bool TsimplebackUp::redo(TgobArray& collection) {
    if (!redoAvailable())
        return false;
    cancel();
    if (!readInto(collection, count + 1))
        return false;
    ++count;
    raise(onNeedsUpdate, this);
    raise(onStatus, this);
    return true;
}

bool TsimplebackUp::redo() {
    if (!fg || !redo(*fg))
        return false;
    raise(onRedrawLivelayer, this);
    return true;
}

void TsimplebackUp::clear() {
    cancel();
    count = 0;
    if (os && exists(dir))
        os->clearDirectory(dir, false);
}

} // namespace qv
