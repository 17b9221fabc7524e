/*
 * Keeps a list of style sets by file name and carries out the edit command on one set. The command
 * works on the current set, or opens the file its arguments name, edits that and closes it again.
 * Closing saves the set through its ini, frees it if owned, and then makes the listed sets on the
 * same file reload. The list holds plain pointers, so a set must be taken off it before it is
 * freed.
 */
#include "styles/legacy/TstyleSetMan.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/sys/TStringList.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/Tstylesetrec.h"

#include <algorithm>

namespace qv::r_style {

TstyleSetMan::TstyleSetMan() = default;

TstyleSetMan::~TstyleSetMan() {
    close();
}

void TstyleSetMan::doCreate(Tstylesetrec* set, const std::string& fileName) {
    // A set without a file is not listed, as Update finds sets by file name.
    if (!fileName.empty())
        list_.emplace_back(fileName, set);
}

void TstyleSetMan::doDestroy(Tstylesetrec* set) {
    const auto it =
        std::find_if(list_.begin(), list_.end(), [&](const auto& e) { return e.second == set; });
    if (it != list_.end())
        list_.erase(it);
}

void TstyleSetMan::Update(const std::string& fileName) {
    // A reload may free or register sets of its own: walk a copy.
    const auto sets = list_;
    // Each set is checked against the live list first, since an earlier reload may have freed it.
    for (const auto& [name, set] : sets)
        if (name == fileName && std::any_of(list_.begin(), list_.end(),
                                            [s = set](const auto& e) { return e.second == s; }))
            set->reload();
}

void TstyleSetMan::close() {
    // Without an ini there is nowhere to save, so changes are dropped.
    if (!ini) {
        if (ownsSet_)
            delete ssr;
        ssr = nullptr;
        ownsSet_ = false;
        return;
    }
    if (ssr) {
        ssr->savetofile(*ini);
        if (ownsSet_)
            delete ssr;
    }
    ssr = nullptr;
    ownsSet_ = false;
    // The name is copied because the reset destroys its owner, and Update needs it afterwards.
    const std::string name = ini->fname;
    ini.reset();
    Update(name);
}

void TstyleSetMan::Macro(int32_t command, const plat::TStringList& args) {
    if (command != 192)
        return;
    bool opened = false;
    if (!ssr) {
        const std::string file = Tos::Trim(args.values("filename"));
        if (file.empty() || !os || !os->FileExists(file))
            return; // no default set in this system: nothing to edit
        // Held locally until checked, so a refused file leaves the manager unchanged.
        auto held = std::make_unique<TQVini>(file);
        if (!held->readError.empty() || !held->sectionExists("styles")) {
            r_base::yo("\"edit style\" needs a style-set file: " + file +
                       " has no [styles] section, so it was left as it was.");
            return;
        }
        ini = std::move(held);
        ssr = new Tstylesetrec(ini.get(), false);
        ownsSet_ = true;
        opened = true;
    }
    for (int i = 0; i < args.count(); ++i) {
        const std::string& line = args[i];
        const std::size_t eq = line.find('=');
        const std::string name = Tos::Trim(line.substr(0, eq));
        const std::string value =
            eq == std::string::npos ? std::string() : Tos::Trim(line.substr(eq + 1));
        // The first dot splits: "12.symbol.type=x" sets "symbol.type" on entry 12.
        const std::size_t dot = name.find('.');
        if (dot != std::string::npos) {
            const std::string uid = Tos::Trim(name.substr(0, dot));
            const std::string prop = Tos::Trim(name.substr(dot + 1));
            const int32_t at = ssr->IndexOfUid(uid);
            Tstylerec* e = at >= 0 ? ssr->getrec(at) : ssr->addWithUid(uid, 0);
            if (prop == "type") {
                e->obType = TstyleMan::ObjectCode(value);
                // The type is written directly into the record, so the set must be marked changed
                // by hand.
                ssr->changed = true;
            } else if (prop == "id" || prop == "command" || prop == "filename") {
                continue;
            } else if (value == "default") {
                // "default" removes the entry's own line instead of storing the word.
                const int k = e->a.indexOfName(prop);
                if (k >= 0)
                    e->a.remove(k);
            } else {
                e->setValue(prop, value);
            }
            continue;
        }
        if (name == "command" || name == "filename")
            continue;
        if (value == "delete") {
            ssr->deleteEntry(ssr->IndexOfUid(name));
            continue;
        }
        // "20=12" makes entry 20 a copy of 12, adding 20 if needed; an unknown source is skipped.
        const int32_t from = ssr->IndexOfUid(value);
        if (from < 0)
            continue;
        const int32_t at = ssr->IndexOfUid(name);
        Tstylerec* target = at >= 0 ? ssr->getrec(at) : ssr->addWithUid(name, 0);
        target->assign(*ssr->getrec(from));
        ssr->changed = true;
    }
    // A set that was already open stays open and unsaved here.
    if (opened)
        close();
}

} // namespace qv::r_style
