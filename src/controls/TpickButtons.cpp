/*
 * Connects the file buttons to Tpick. Each constructor hands its arguments to the base button and
 * points onBrowse at its own doBrowse, which builds a picker on the stack, runs it modally and
 * copies the answer into the button's result fields. Only an accepted run sets pendingResult, so
 * cancelling leaves the previous result in place.
 */
#include "controls/TpickButtons.h"

#include "controls/Tpick.h"
#include "controls/TrecentLink.h"
#include "foundation/Tos.h"

namespace qv::r_pick {

namespace {

std::bitset<256> folderTypes(int32_t type) {
    std::bitset<256> t;
    t.set(255);
    // Code 255 is in the set whatever the type. Type 3 gives {3, 255} and -1 gives {255}; without
    // the range check, bitset::set would throw on -1.
    if (type >= 0 && type < 256)
        t.set(static_cast<std::size_t>(type));
    return t;
}

} // namespace

TopenFileButton::TopenFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                                 int32_t defaultType, const std::string& agroup)
    : qv::TopenFileButton(aowner, types, defaultType, agroup) {
    setF(types);
    onBrowse = {this, &TopenFileButton::doBrowse};
}

void TopenFileButton::doBrowse(plat::TObject*) {
    Tpick p(nullptr);
    if (defaultext > 0)
        p.setext(Tos::getEXT(defaultext));
    // The button's top right corner in screen coordinates, where the borderless picker puts its
    // top left corner.
    const TPoint at = clientToScreen({width(), 0});
    if (p.Open(at.x, at.y, ffilter, group)) {
        pendingResult = true;
        fname = p.getFname();
        fmultiname.clear();
        fcount = 1;
    }
}

TsaveFileButton::TsaveFileButton(plat::ui::TComponent* aowner, const std::bitset<256>& types,
                                 int32_t defaultType, const std::string& agroup)
    : qv::TsaveFileButton(aowner, types, defaultType, agroup) {
    onBrowse = {this, &TsaveFileButton::doBrowse};
}

void TsaveFileButton::doBrowse(plat::TObject*) {
    Tpick p(nullptr);
    if (defaultext > 0)
        p.setext(Tos::getEXT(defaultext));
    p.defaultPrefix = sourcePrefix;
    if (p.Save(this, group, ffilter)) {
        pendingResult = true;
        fname = p.getFname();
        fmultiname.clear();
        fcount = 1;
    }
}

TopenDirButton::TopenDirButton(plat::ui::TComponent* aowner, int32_t type,
                               const std::string& agroup)
    : qv::TopenFileButton(aowner, folderTypes(type), type, agroup) {
    onBrowse = {this, &TopenDirButton::doBrowse};
}

void TopenDirButton::doBrowse(plat::TObject*) {
    Tpick p(nullptr);
    if (defaultext > 0)
        p.setext(Tos::getEXT(defaultext));
    if (p.chooseDir(group, defaultext)) {
        pendingResult = true;
        const std::string folder = p.getPath();
        // Without a recent-folder list the choice still stands; it is just not remembered for the
        // group.
        if (TrecentLink* r = r_recentLink::obtain())
            r->add(group, folder);
        fname = folder;
        fmultiname.clear();
    }
}

} // namespace qv::r_pick
