/*
 * Groups the objects of a layer, or of one object array, into rows by object type and style name,
 * and adds up their count, area and length. Both process overloads empty the report, run doProcess
 * over the object arrays and then raise onUpdate, so listeners find finished totals. The rows sit
 * in one vector and the name maps hold indexes into it, so rows are appended and rows and maps are
 * emptied together. saveAs writes the rows as they stand, and refresh repeats the run for the
 * remembered layer.
 */
#include "project/TlayerReport.h"

#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/r_Dra.h"
#include "platform/sys/FileIO.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/TstyleChoice.h"
#include "styles/TmicroLibrary.h"

namespace qv {

namespace {
// The object type's name; its code for a type without one.
std::string typeName(int32_t t) {
    const std::string name = r_Dra::ObTypeStr(t);
    return name.empty() ? std::to_string(t) : name;
}
} // namespace

std::string csvQuoted(const std::string& s) {
    std::string out = "\"";
    for (const char c : s) {
        // The extra quote keeps an inner one from ending the field: a"b comes out as "a""b".
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

void TlegendItemRec::clear() {
    obType = 0;
    cnt = 0;
    area = 0;
    linelength = 0;
    ms = nullptr;
    qr = nullptr;
}

TlayerReport::TlayerReport() = default;

TlayerReport::~TlayerReport() {
    clear();
}

TlegendItemRec* TlayerReport::getItem(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return a[static_cast<std::size_t>(index)].get();
}

int32_t TlayerReport::getObType() const {
    if (a.empty())
        return 0;
    const int32_t first = a.front()->obType;
    for (const auto& r : a)
        if (r->obType != first)
            return 999;
    return first;
}

// A null result sends the caller to `others`, which several types share; its keys therefore start
// with the type, so type 7 named Road is stored as 7, a tab and Road.
std::unordered_map<std::string, int32_t>* TlayerReport::listOf(int32_t obType) {
    switch (obType) {
    case 6:
        return &polys;
    case 2:
        return &lines;
    case 1:
        return &points;
    case 20:
        return &textObs;
    default:
        return nullptr;
    }
}

// Appends without looking for an existing row. For a repeated name, emplace keeps the older index,
// so the second row could not be found by name; doProcess therefore searches first.
int32_t TlayerReport::add(const std::string& name, int32_t obType) {
    auto row = std::make_unique<TlegendItemRec>();
    row->name = name;
    row->obType = obType;
    a.push_back(std::move(row));
    const int32_t index = getcount() - 1;
    if (auto* list = listOf(obType))
        list->emplace(name, index);
    else
        others.emplace(std::to_string(obType) + "\t" + name, index);
    return index;
}

void TlayerReport::clear() {
    a.clear();
    polys.clear();
    lines.clear();
    points.clear();
    textObs.clear();
    others.clear();
}

// Adds to the rows already present, so the files of one layer share rows; a fresh count needs
// clear() beforehand.
void TlayerReport::doProcess(TgobArray& g, TstyleChoice& choice) {
    const std::string unnamed = word("general", "unnamed");
    choice.prepare();
    for (int32_t i = 0; i < g.getcount(); ++i) {
        Tgob* ob = g.getItem(i);
        if (!ob)
            continue;
        TmicroLibraryItem* entry = choice.chooseStyle(*ob);
        std::string name = choice.styleName(*ob);
        if (name.empty())
            name = unnamed;
        const int32_t type = ob->fobtype;
        auto* list = listOf(type);
        const std::string key = list ? name : std::to_string(type) + "\t" + name;
        auto& index = list ? *list : others;
        int32_t row = 0;
        if (const auto it = index.find(key); it != index.end()) {
            row = it->second;
        } else {
            row = add(name, type);
            a[static_cast<std::size_t>(row)]->mli = entry;
        }
        TlegendItemRec& r = *a[static_cast<std::size_t>(row)];
        ++r.cnt;
        if (type == 6)
            r.area += ob->getarea();
        else if (type == 2)
            r.linelength += ob->getlength();
    }
}

void TlayerReport::process(Tlayer* layer) {
    if (!layer)
        return;
    clear();
    // Remembered for refresh. The overload for an object array leaves this pointer alone, so a
    // refresh after it reports on the earlier layer again.
    fLastLayer = layer;
    // Emptied, the report tells its panels too: they must not keep its old rows.
    if (layer->a.empty() || !layer->styleChoice) {
        onUpdate.raise(nullptr);
        return;
    }
    for (const auto& f : layer->a)
        if (f && f->fg)
            doProcess(*f->fg, *layer->styleChoice);
    onUpdate.raise(nullptr);
}

void TlayerReport::process(TgobArray& g, TstyleChoice& choice) {
    clear();
    doProcess(g, choice);
    onUpdate.raise(nullptr);
}

void TlayerReport::refresh() {
    r_base::log("refresh");
    if (fLastLayer && !fLastLayer->a.empty() && fLastLayer->a.front())
        r_base::log(std::to_string(fLastLayer->a.front()->count()));
    // With no layer remembered, process returns at once: the rows stay and onUpdate is not raised.
    process(fLastLayer);
}

bool TlayerReport::saveAs(const std::string& filename) const {
    std::string text = "type,name,style_number,notes,count,hectares,length\n";
    for (const auto& r : a) {
        // A row without a style entry gets style number 0 and empty notes. Dividing by 10000 turns
        // an area of 25000 into 2.5 hectares.
        text += typeName(r->obType) + "," + csvQuoted(r->name) + "," +
                std::to_string(r->mli ? r->mli->UserStyleNum : 0) + "," +
                csvQuoted(r->mli ? r->mli->notes : std::string()) + "," + std::to_string(r->cnt) +
                "," + Tos::DoubleToStrUK(3, r->area / 10000) + "," +
                Tos::DoubleToStrUK(6, r->linelength) + "\n";
    }
    return plat::writeFileAtomic(filename, text);
}

} // namespace qv
