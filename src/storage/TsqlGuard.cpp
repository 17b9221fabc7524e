#include "storage/TsqlGuard.h"

#include "foundation/Tos.h"
#include "foundation/escapeKey.h"
#include "platform/base/Messages.h"
#include "platform/sys/Clock.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>

namespace qv {

namespace {

std::atomic<uint32_t> gBudgetMs{TsqlGuard::defaultBudgetMs};

// Asking for the key state polls the window system: a few times a second is enough for a
// person's key press.
constexpr uint32_t kEscEveryMs = 50;

// The real time, whatever clock a test has installed: the budget is the person's waiting.
uint32_t realNow() {
    return plat::RealClock().tickCount();
}

std::string durationText(uint32_t ms) {
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%u second%s", ms / 1000, ms == 1000 ? "" : "s");
    else
        std::snprintf(text, sizeof text, "%.1f seconds", ms / 1000.0);
    return text;
}

} // namespace

TsqlGuard::TsqlGuard(sqlite3* db) : db_(db) {
    if (db_ != nullptr)
        sqlite3_progress_handler(db_, stepsPerCall, &TsqlGuard::onProgress, this);
}

TsqlGuard::~TsqlGuard() {
    if (db_ != nullptr)
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

uint32_t TsqlGuard::budgetMs() {
    return gBudgetMs.load(std::memory_order_relaxed);
}

void TsqlGuard::setBudgetMs(uint32_t ms) {
    gBudgetMs.store(ms, std::memory_order_relaxed);
}

bool TsqlGuard::stopped(int32_t rc) const {
    return (rc & 0xff) == SQLITE_INTERRUPT && !why_.empty();
}

TsqlGuard::Call::Call(const TsqlGuard* guard) : guard_(guard) {
    if (guard_ != nullptr && guard_->calls_++ == 0)
        guard_->callStart_ = realNow();
}

TsqlGuard::Call::~Call() {
    if (guard_ != nullptr)
        --guard_->calls_;
}

int TsqlGuard::onProgress(void* self) {
    return static_cast<TsqlGuard*>(self)->check();
}

int TsqlGuard::check() {
    const uint32_t now = realNow();
    if (calls_ > 0 && now - callStart_ > budgetMs()) {
        why_ = "reading the file's list of tables for a query ran for more than " +
               durationText(budgetMs()) + " (the file may be damaged)";
        byEscape_ = false;
        return 1;
    }
    // The statements under way with their counts of steps and runs: a count moves only when a
    // step of its statement returns, so an unchanged signature means one step still running.
    uint64_t signature = 14695981039346656037ULL;
    auto mix = [&signature](uint64_t v) { signature = (signature ^ v) * 1099511628211ULL; };
    bool writing = false;
    for (sqlite3_stmt* s = sqlite3_next_stmt(db_, nullptr); s != nullptr;
         s = sqlite3_next_stmt(db_, s)) {
        if (sqlite3_stmt_busy(s) == 0)
            continue;
        writing = writing || sqlite3_stmt_readonly(s) == 0;
        mix(reinterpret_cast<uintptr_t>(s));
        mix(static_cast<uint32_t>(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_VM_STEP, 0)));
        mix(static_cast<uint32_t>(sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0)));
    }
    if (!seen_ || signature != signature_) {
        seen_ = true;
        signature_ = signature;
        stepStart_ = now;
        why_.clear();
        byEscape_ = false;
    } else if (!writing && now - stepStart_ > budgetMs()) {
        why_ = "a query of the file ran for more than " + durationText(budgetMs()) +
               " without giving a row (the file may hold a view whose query does not end)";
        return 1;
    }
    if (now - escChecked_ >= kEscEveryMs) {
        escChecked_ = now;
        // Down now or pressed since the last look; a flag that earlier work left set is no
        // press of this statement's.
        if (escapePressed()) {
            if (os != nullptr)
                os->setabort(true);
            why_ = "stopped with Esc";
            byEscape_ = true;
            return 1;
        }
    }
    return 0;
}

} // namespace qv
