/*
 * Finds out which product a GML file holds from its second opening tag, then lets that product's
 * importer read it and moves the results into this object. The constructor runs both steps, so a
 * caller looks at fformat and fg afterwards: when the product is not accepted, fformat is set and
 * fg stays null. releaseGandFeatures ends the exchange by moving the results out and dropping the
 * importer.
 */
#include "formats/Tgml2.h"

#include "formats/TMasterMap.h"
#include "formats/TOpenMap.h"
#include "formats/TVectorMapLocal.h"
#include "formats/TgenericGML.h"
#include "foundation/r_base.h"
#include "objects/TgobArray.h"
#include "objects/r_wait2.h"
#include "platform/sys/TStringList.h"
#include "storage/TxmlLite.h"

#include <string_view>

namespace qv {

namespace {

constexpr int32_t kOpening = 1;

// Shows the wait window for the life of an import, also when the reader raises.
class TimportWait {
public:
    TimportWait() { r_wait2::wait(word("utility", "importing")); }
    ~TimportWait() { r_wait2::wait(""); }
    TimportWait(const TimportWait&) = delete;
    TimportWait& operator=(const TimportWait&) = delete;
};

} // namespace

Tgml2::Tgml2(const std::string& filename, const std::set<int32_t>& allowed) {
    fformat = detect(filename);
    if (!allowed.empty() && !allowed.contains(fformat))
        return;
    import(filename);
}

// Defined here because the header only forward-declares the importers, and unique_ptr needs the
// complete types to delete them.
Tgml2::~Tgml2() = default;

int32_t Tgml2::detect(const std::string& filename) {
    TxmlLite xml;
    xml.setname(filename);
    std::string item;
    std::string second;
    int32_t openings = 0;
    while (openings < 2 && xml.readNext(item))
        if (xml.xmlType() == kOpening && ++openings == 2)
            second = item;
    // A file with fewer than two opening tags leaves this empty, no prefix matches, and the result
    // is fmtPlainGml.
    const std::string_view tag = second;
    if (tag.starts_with("<omap:"))
        return fmtOpenMap;
    if (tag.starts_with("<osgb:") || tag.starts_with("<os:"))
        return tag.find("/local/") != std::string_view::npos ? fmtVectorMap : fmtMasterMap;
    return fmtPlainGml;
}

void Tgml2::import(const std::string& filename) {
    TimportWait shown;
    // A product importer reads the file and hands over its collection and list.
    auto readWith = [&](auto& importer) {
        importer->setName(filename);
        fg = std::move(importer->fg);
        ffeatures = std::move(importer->ffeatures);
    };
    switch (fformat) {
    case fmtOpenMap:
        readWith(openMap = std::make_unique<TOpenMap>());
        break;
    case fmtVectorMap:
        readWith(vectorMap = std::make_unique<TVectorMapLocal>());
        break;
    case fmtMasterMap:
        readWith(masterMap = std::make_unique<TMasterMap>());
        break;
    default:
        generic = std::make_unique<TgenericGML>();
        generic->setname(filename);
        fg = std::move(generic->fg);
        break;
    }
    // Plain GML sets no list, hence the test.
    if (ffeatures)
        ffeatures->sort();
}

Tgml2::Taken Tgml2::releaseGandFeatures() {
    // Moving first leaves both members null, so a second call returns empty pointers.
    Taken taken{std::move(fg), std::move(ffeatures)};
    openMap.reset();
    vectorMap.reset();
    masterMap.reset();
    generic.reset();
    return taken;
}

} // namespace qv
