#pragma once

#include "storage/r_sqlite.h"

#include <cstdint>
#include <string>

namespace qv {

// The watch kept over every connection to a database file that someone else made: a
// GeoPackage, a tile cache, a terrain database, a person's own tables. Such a file may hold a
// view (or a trigger) whose query never ends, and a statement over it would then run for as long
// as the program does. The guard is the connection's progress handler: the library calls it
// every few thousand steps of its virtual machine, and it stops the statement (the step answers
// SQLITE_INTERRUPT) when
// - one step of a statement that only reads has run for longer than the step budget without
//   giving its row (a statement that writes, such as a copy of a table or an index being built,
//   takes as long as the data needs and is never stopped for its time), or
// - the person pressed Esc while it ran (the process's abort flag is set too, so that the work
//   around the statement stops as well); a write so stopped is rolled back by the library.
// `why` then says which, in words a message can show. A statement that gives its rows steadily is
// never stopped by the budget, however many rows it gives: what a view may give in all is for
// the reader to bound, by what the file can hold.
//
// A step is told from the next by the steps counted on the statements the connection has under
// way (the library adds a step's count to its statement when the step returns), so the guard
// needs nothing from the code that steps them.
//
// Preparing a statement reads the file's schema first (once, or again after it changed), and the
// library reads it with statements of its own that give a row per schema entry: a damaged file
// can give such rows without end. The code that prepares therefore holds a Call for the length
// of the prepare, and the budget then runs for the whole call, whatever rows the library's own
// statements give meanwhile.
class TsqlGuard {
public:
    // Installs the handler on the connection (nothing for nullptr). The guard must outlive the
    // connection's statements; it removes the handler when it goes.
    explicit TsqlGuard(sqlite3* db);
    ~TsqlGuard();
    TsqlGuard(const TsqlGuard&) = delete;
    TsqlGuard& operator=(const TsqlGuard&) = delete;

    // Why the guard stopped the last statement it stopped: empty when it stopped none since the
    // step that came after (a new step forgets the reason).
    [[nodiscard]] const std::string& why() const { return why_; }
    // Whether the result code of a step or a prepare is a stop of this guard.
    [[nodiscard]] bool stopped(int32_t rc) const;
    // Whether the last stop was the person's Esc (rather than the budget).
    [[nodiscard]] bool byEscape() const { return byEscape_; }

    // How long one step of a guarded statement may run, in milliseconds, for every guard of the
    // process: 30 seconds unless a test asks for less. Legitimate steps over national files
    // (a count or an aggregate over millions of rows) take seconds at most; the person can
    // always stop one sooner with Esc.
    static constexpr uint32_t defaultBudgetMs = 30000;
    [[nodiscard]] static uint32_t budgetMs();
    static void setBudgetMs(uint32_t ms);

    // Steps of the virtual machine between two calls of the handler: a few microseconds of work.
    static constexpr int32_t stepsPerCall = 2000;

    // A prepare (or another call that may read the schema) under way on the guard's connection:
    // the budget counts from the start of the call to its end. Nothing for a null guard.
    class Call {
    public:
        explicit Call(const TsqlGuard* guard);
        ~Call();
        Call(const Call&) = delete;
        Call& operator=(const Call&) = delete;

    private:
        const TsqlGuard* guard_;
    };

private:
    static int onProgress(void* self);
    int check();

    sqlite3* db_ = nullptr;
    std::string why_;
    uint64_t signature_ = 0; // the statements under way and their step counts at the last call
    uint32_t stepStart_ = 0; // when the step under way was first seen (real milliseconds)
    uint32_t escChecked_ = 0;
    bool seen_ = false;
    bool byEscape_ = false;
    // The Calls under way and when the outermost began (real milliseconds); a Call changes
    // nothing the guard answers, so a const guard may be given one.
    mutable int32_t calls_ = 0;
    mutable uint32_t callStart_ = 0;
};

} // namespace qv
