#pragma once

#include "foundation/TqvObject.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qv {

namespace plat::ui {
class TTimer;
}
class TgobArray;

// An undo history kept as numbered drawing files ("1.dra", "2.dra", ...) in a folder: each back-up
// writes the next number and deletes the numbers above it (the redo branch).
class TsimplebackUp : public TqvObject {
public:
    QV_CLASS_NAMES(TsimplebackUp, "r_backUp")

    // The folder "backup/" of this main window's instance folder unless one is given; made now.
    explicit TsimplebackUp(const std::string& folder = "");
    // Empties the folder.
    ~TsimplebackUp() override;
    TsimplebackUp(const TsimplebackUp&) = delete;
    TsimplebackUp& operator=(const TsimplebackUp&) = delete;

    std::string dir;
    TgobArray* fg = nullptr;
    int32_t count = 0;
    int32_t interval = 10; // seconds
    TNotifyEvent onRedrawLivelayer;
    TNotifyEvent onStatus;
    TNotifyEvent onNeedsUpdate;

    [[nodiscard]] std::string fileName(int32_t number) const;
    void openProject(TgobArray& collection);
    void backUp(TgobArray& collection);
    void DelayedBackUp();
    [[nodiscard]] bool undoAvailable() const;
    [[nodiscard]] bool redoAvailable() const;
    bool undo(TgobArray& collection);
    bool undo();
    bool redo(TgobArray& collection);
    bool redo();
    void clear();

private:
    std::unique_ptr<plat::ui::TTimer> timer;
    void doTimer(TObject* sender);
    void cancel();
    bool readInto(TgobArray& collection, int32_t number);
};

} // namespace qv
