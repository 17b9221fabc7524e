#pragma once

#include "platform/base/TObject.h"
#include "platform/sys/TStringList.h"

#include <cstdint>
#include <string>

namespace qv {

// A file attached to a map object or to a drawing: the name and size of the source file. The
// attachment lists of Tgob and TgobArray own one per entry.
class TfileImage : public plat::TObject {
public:
    QV_CLASS_NAMES(TfileImage, "r_Dra")

    TfileImage() = default;
    TfileImage(std::string aname, int64_t asize) : name(std::move(aname)), size(asize) {}

    std::string name;
    int64_t size = 0;
};

// Appends to `to` an entry for each of `from`'s: the same content file, with a TfileImage of its
// own (the lists own theirs).
inline void copyFileEntries(const plat::TStringList& from, plat::TStringList& to) {
    for (int i = 0; i < from.count(); ++i) {
        const auto* image = dynamic_cast<const TfileImage*>(from.objects(i));
        to.addObject(from[i], image ? new TfileImage(image->name, image->size) : nullptr);
    }
}

} // namespace qv
