/*
 * Walks a drawing's records from just behind the file header, each record giving its own length,
 * until the first settings record turns up, and builds the column schema from its settings.
 */
#include "objects/TreadDraIni.h"

#include "foundation/Streams.h"
#include "foundation/TQVini.h"
#include "objects/TdraRecords.h"
#include "storage/Tcolumns.h"

#include <vector>

namespace qv {

TreadDraIni::TreadDraIni() = default;
TreadDraIni::~TreadDraIni() = default;

void TreadDraIni::setname(const std::string& name) {
    fname = name;
    // Both are dropped before the read, so a failed open leaves nothing of the former file.
    fini.reset();
    fcolumns.reset();
    try {
        Treadstream f(name);
        const int64_t size = f.size();
        int64_t pos = dra::headerSize;
        uint8_t h[dra::headerSize];
        while (pos < size - 12 && !fini) {
            f.setPos(pos);
            if (f.read(h, dra::headerSize) != dra::headerSize)
                break;
            // A length of 0 would keep pos from moving on, and one past the end would lead out of
            // the file.
            const int32_t len = dra::getI32(h + 2);
            if (len < dra::headerSize || len > size - pos)
                break;
            if (h[1] == dra::code::settings && len >= 28) {
                std::vector<uint8_t> bytes(static_cast<std::size_t>(len - 28));
                f.setPos(pos + 28);
                if (f.read(bytes.data(), len - 28) != len - 28)
                    break;
                fini = std::make_unique<TQVini>(bytes);
            }
            pos += len;
        }
    } catch (const std::exception& e) {
        log("cannot read " + name + ": " + e.what());
        fini.reset();
    }
    if (fini) {
        fcolumns = std::make_unique<Tcolumns>();
        fcolumns->loadFromIni(*fini);
    }
}

} // namespace qv
