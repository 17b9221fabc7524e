/*
 * Streams a GML file once and makes at most one object from a feature member. setName walks the
 * nodes: opening tags choose the geometry kind, collect vertices in rings or store a property, and
 * the closing member tag calls endMember, which builds the object and clears what belonged to that
 * feature. Bounds of the whole collection are worked out once, after the last node.
 */
#include "formats/TOpenMap.h"

#include "formats/r_osGml.h"
#include "foundation/Tos.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/sys/TStringList.h"
#include "storage/TxmlLite.h"

#include <string_view>

namespace qv {

namespace {

constexpr int32_t kOpening = 1;
constexpr int32_t kClosing = 3;

// These are column positions in fg, so their order must match the order of the addColumn calls in
// makeCollection.
enum Column : int32_t { cFeature, cRoadNumber, cClassification };

} // namespace

TOpenMap::TOpenMap() : ffeatures(std::make_unique<plat::TStringList>()) {
    makeCollection();
}

TOpenMap::~TOpenMap() = default;

void TOpenMap::makeCollection() {
    fg = std::make_unique<TgobArray>();
    fg->addColumn("feature", "", 3);
    fg->addColumn("road number", "", 1);
    fg->addColumn("classification", "", 3);
}

void TOpenMap::setName(const std::string& file) {
    fname = file;
    // Opening comes before the clearing: if it raises an error, the objects and the list of the
    // previous file are still there, though fname already holds the new name.
    xml = r_osGml::openReader(file);
    if (!fg)
        makeCollection();
    fg->clearObjects();
    r_osGml::emptyList(ffeatures);
    kind = 0;
    rings.clear();
    std::string item;
    while (xml->readNext(item)) {
        const int32_t type = xml->xmlType();
        if (type == kClosing) {
            if (item == "</omap:featureMember>" || item == "</os:featureMember>")
                endMember();
            continue;
        }
        if (type != kOpening)
            continue;
        const std::string_view tag = item;
        if (tag == "<oml:featureCode>") {
            const std::string text = r_osGml::textValue(r_osGml::followingText(*xml));
            int32_t code = 0;
            // A code that is no integer counts as 0, but its text is still listed, with 0 as its
            // number.
            if (!Tos::StrToInt(text, code))
                code = 0;
            if (ffeatures->indexOf(text) < 0)
                Tos::addListID(*ffeatures, text, code);
            featureCode = code;
        } else if (tag == "<gml:PolygonPatch>") {
            kind = obPolygon;
            rings.clear();
        } else if (tag.starts_with("<gml:LineString")) {
            kind = obLine;
            rings.clear();
        } else if (tag.starts_with("<oml:NamedPlace")) {
            kind = obText;
            rings.clear();
        } else if (tag.starts_with("<gml:Point")) {
            // The point of a named place stays its text's anchor.
            if (kind == 0) {
                kind = obPoint;
                rings.clear();
            }
        } else if (tag == "<gml:pos>") {
            if (kind == 0)
                continue;
            // All single positions of a geometry share one ring: the first call creates it and
            // later ones keep it, so three positions give one ring of three vertices. An
            // unreadable position adds nothing.
            rings.resize(1);
            xyrec v;
            if (r_osGml::readPos(r_osGml::followingText(*xml), v))
                rings.front().push_back(v);
        } else if (tag == "<gml:posList>") {
            // Every list gets a ring of its own, so an outline followed by two holes gives three
            // rings in file order.
            if (kind != 0)
                r_osGml::readNumbers(r_osGml::followingText(*xml), rings.emplace_back());
        } else if (tag == "<oml:distinctiveName>") {
            name = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag.starts_with("<oml:textOrientation")) {
            double v = 0;
            if (r_osGml::readReal(*xml, v))
                textOrientation = v;
        } else if (tag.starts_with("<oml:fontHeight")) {
            const std::string size = r_osGml::textValue(r_osGml::followingText(*xml));
            if (size == "Small")
                textHeight = small;
            else if (size == "Medium")
                textHeight = medium;
            else if (size == "Large")
                textHeight = large;
        } else if (tag == "<oml:roadNumber>") {
            roadNumber = r_osGml::textValue(r_osGml::followingText(*xml));
        } else if (tag.starts_with("<oml:classification")) {
            classification = r_osGml::textValue(r_osGml::followingText(*xml));
        }
    }
    rings.clear();
    fg->updateBounds();
}

bool TOpenMap::saveAs(const std::string& file) {
    return r_osGml::saveDrawing(fg.get(), file);
}

void TOpenMap::endMember() {
    // A member without a geometry element leaves everything for the next one.
    if (kind == 0)
        return;
    // A geometry without a vertex makes no object.
    if (r_osGml::dropEmptyRings(rings)) {
        Tgob* gob = fg->add();
        gob->setType(kind);
        gob->xy = std::move(rings);
        gob->updateBounds();
        if (kind == obText) {
            gob->textheight = textHeight;
            gob->textrotation = textOrientation;
        }
        gob->fcaption = name;
        gob->dataid = static_cast<uint32_t>(featureCode);
        gob->setRawValue(cFeature, std::to_string(featureCode));
        if (!roadNumber.empty())
            gob->setRawValue(cRoadNumber, roadNumber);
        if (!classification.empty())
            gob->setRawValue(cClassification, classification);
        gob->styleNumber = 0;
    }
    // After the move the content of rings is unspecified, and when no object was made it was not
    // moved at all; clearing covers both cases, so no vertex reaches the next member.
    rings.clear();
    name.clear();
    roadNumber.clear();
    classification.clear();
    featureCode = 0;
    kind = 0;
}

} // namespace qv
