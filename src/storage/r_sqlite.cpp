/*
 * Manages the shared binding's lifetime: finalization() also clears the pointer, so a later
 * binding() makes a new object instead of using a freed one.
 */
#include "storage/r_sqlite.h"

#include "storage/TsqlBase.h"

namespace qv::r_sqlite {

TsqlBase* q = nullptr;
std::function<void()> processMessages;

TsqlBase& binding() {
    if (q == nullptr)
        q = new TsqlBase();
    return *q;
}

bool isSqlite(const std::string& filename) {
    return TsqlBase::isSQLite(filename);
}

void finalization() {
    delete q;
    q = nullptr;
    processMessages = nullptr;
}

} // namespace qv::r_sqlite
