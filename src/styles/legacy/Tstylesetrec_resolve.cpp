/*
 * Turns a set's entries into style definitions and back, and picks the entries that match given
 * filters. The getStyleDef overloads end in the one taking an index, which merges modifier lines,
 * the entry's own lines and those of its "based on" chain before setProperties reads them. The
 * other path is apply, which fills a definition from one entry and hands it to the style manager;
 * update later writes such a definition's lines back to the entry its uid finds. An entry stays in
 * resolving_ while it is worked on, which ends rings of second fills.
 */
#include "foundation/Tos.h"
#include "platform/base/Utf8.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TFillData.h"
#include "styles/legacy/TSymbolData.h"
#include "styles/legacy/Tstyledef.h"
#include "styles/legacy/Tstylesetrec.h"
#include "styles/legacy/Tsymbol.h"

#include <algorithm>
#include <unordered_set>

namespace qv::r_style {

namespace {

std::string lineKey(std::string_view line) {
    // A line without '=' is its own key: find gives npos and substr then takes the whole line.
    return std::string(line.substr(0, line.find('=')));
}

// A filter other than "*": one beginning "*" must occur in the text, any other must begin it.
bool passes(std::string_view filter, std::string_view text) {
    if (filter.empty() || filter == "*")
        return true;
    // "*oak" passes "red oak" and "oak" does not. A star at the end is an ordinary character, so
    // "*oak*" looks for the text "oak*".
    if (filter.front() == '*')
        return text.find(filter.substr(1)) != std::string_view::npos;
    return text.substr(0, filter.size()) == filter;
}

} // namespace

Tstyledef& Tstylesetrec::apply(int32_t obType, int32_t index) {
    // A negative index asks for a blank definition of the type; an index past the end leaves sd as
    // it was.
    if (index < 0) {
        sd->clear();
        sd->obType = obType;
        return *sd;
    }
    if (Tstylerec* e = getrec(index))
        return apply(*e, *sd);
    return *sd;
}

Tstyledef& Tstylesetrec::apply(Tstylerec& rec) {
    return apply(rec, *sd);
}

Tstyledef& Tstylesetrec::apply(Tstylerec& rec, Tstyledef& def) {
    def.clear();
    def.ssr = this;
    def.obType = rec.obType;
    def.uid = rec.uid;
    def.name = rec.name();
    def.basedon = rec.value("based on");
    def.refresh();
    // The own lines after the refresh, which clears them: an update writes them back to the
    // entry, which would otherwise lose every line.
    def.thisdef.clear();
    for (int i = 0; i < rec.a.count(); ++i)
        def.thisdef.add(rec.a[i]);
    TstyleMan::ensure().setStyleDef(&def);
    return def;
}

bool Tstylesetrec::update(Tstyledef& def) {
    const int32_t i = IndexOfUid(def.uid);
    if (i < 0 || def.uid.empty())
        return false;
    Tstylerec& e = *getrec(i);
    e.a.clear();
    for (int k = 0; k < def.thisdef.count(); ++k)
        e.a.add(def.thisdef[k]);
    // Set after the lines are copied, so the definition's fields win over thisdef: with "name=Old"
    // there and def.name "New", the entry ends with "name=New". An empty basedon removes its line.
    e.setValue("based on", def.basedon);
    e.setValue("name", def.name);
    return true;
}

bool Tstylesetrec::getStyleDef(Tstyledef& def, int32_t obType, std::string_view name) {
    return getStyleDef(def, obType, nullptr, name);
}

bool Tstylesetrec::getStyleDef(Tstyledef& def, int32_t obType, const plat::TStringList* modifiers,
                               std::string_view name) {
    const int32_t i = IndexOf(obType, name);
    if (i < 0)
        return false;
    return getStyleDef(def, i, modifiers);
}

bool Tstylesetrec::getStyleDefOrNew(Tstyledef& def, int32_t obType, std::string_view name) {
    // Looked up first, so that a false from getStyleDef for an entry still being resolved is not
    // taken for an unknown name. A new style lives in def alone; the set gains no entry.
    if (IndexOf(obType, name) >= 0)
        return getStyleDef(def, obType, nullptr, name);
    def.clear();
    def.ssr = this;
    def.obType = obType;
    def.name = std::string(name);
    return true;
}

bool Tstylesetrec::getStyleDef(Tstyledef& def, int32_t index, const plat::TStringList* modifiers) {
    Tstylerec* e = getrec(index);
    if (!e || resolving_.contains(e))
        return false;
    resolving_.insert(e);
    // The modifier lines are read before the definition is cleared: they may be its own.
    plat::TStringList own;
    // The keys already settled; the first source to name one wins, in the order modifiers, entry,
    // nearest base, further bases. With "width=3" as modifier, "width=2" in the entry and
    // "width=1" in its base, only "width=3" reaches setProperties.
    std::unordered_set<std::string> keys;
    if (modifiers)
        for (int i = 0; i < modifiers->count(); ++i) {
            own.add((*modifiers)[i]);
            keys.insert(lineKey((*modifiers)[i]));
        }
    for (int i = 0; i < e->a.count(); ++i) {
        const std::string& line = e->a[i];
        if (line.empty())
            continue;
        // Only with modifiers are repeated keys dropped here; without them every non-empty line of
        // the entry is kept and its key merely recorded against the bases.
        if (modifiers && !keys.insert(lineKey(line)).second)
            continue;
        own.add(line);
        if (!modifiers)
            keys.insert(lineKey(line));
    }
    def.clear();
    def.ssr = this;
    def.obType = e->obType;
    def.uid = e->uid;
    def.name = e->name();
    def.category = e->value("category");
    // Taken from the entry itself, so a "based on" among the modifiers does not change which chain
    // is followed.
    def.basedon = e->value("based on");
    if (!def.basedon.empty()) {
        std::unordered_set<std::string> visited{def.uid};
        std::string v = def.basedon;
        for (;;) {
            const Tstylerec* base = getrec(IndexOf(Tos::StrToInt(v)));
            if (!base)
                break;
            // Ends chains that loop. If 5 is based on 7 and 7 on 5, the first round merges 7, then
            // v becomes "5", which has been in the set from the start, and the walk stops.
            visited.insert(v);
            for (int i = 0; i < base->a.count(); ++i) {
                const std::string& line = base->a[i];
                if (!line.empty() && keys.insert(lineKey(line)).second)
                    own.add(line);
            }
            v = base->value("based on");
            if (v.empty() || visited.contains(v))
                break;
        }
    }
    def.setProperties(own);
    if (def.obType == 6 && def.Fill && !def.Fill->secondfill.empty()) {
        const int32_t second = IndexOfUid(def.Fill->secondfill);
        // Tested before secondSD is made, so a refused second fill leaves no empty definition
        // behind. If A fills with B and B with A, resolving A gives it B as secondSD, and that B
        // gets none.
        if (second >= 0 && !resolving_.contains(getrec(second))) {
            def.Fill->secondSD = std::make_unique<Tstyledef>();
            getStyleDef(*def.Fill->secondSD, second, nullptr);
        }
    }
    if (def.obType == 1 && def.Symbol && def.Symbol->symb && def.Symbol->symb->uid == 18)
        if (TsharedBitmap bm = bitmap(def.Symbol->filename))
            def.Symbol->bm = std::move(bm);
    resolving_.erase(e);
    return true;
}

bool Tstylesetrec::select(const TobTypes& types, bool byType, bool sortByName, bool sortByCategory,
                          bool includeHidden, std::string_view nameFilter,
                          std::string_view uidFilter) {
    selection.clear();
    if (entries_.empty())
        return false;
    // Only the name filter ignores letter case; the uid filter is compared as given.
    const std::string filter = plat::asciiLower(nameFilter);
    const bool sorting = sortByName || sortByCategory;
    const auto pass = [&](const TobTypes& wanted) {
        std::vector<std::pair<std::string, int32_t>> keyed;
        for (int32_t i = 0; i < getcount(); ++i) {
            const Tstylerec& e = *entries_[static_cast<std::size_t>(i)];
            // The range test must come first, since bitset::test throws for a position outside the
            // set.
            if (e.obType < 0 || e.obType > 255 || !wanted.test(static_cast<std::size_t>(e.obType)))
                continue;
            if (!includeHidden) {
                const std::string hide = e.value("hide in legends");
                // An entry shows only when the value is missing, empty or exactly "no"; "No" hides
                // it.
                if (hide != "no" && !hide.empty())
                    continue;
            }
            // Sorting by both gives keys such as "Roads.Main". By category alone the key is
            // "Roads.", unless a name filter is active, which adds the name as well.
            std::string key = sortByCategory ? e.value("category") + "." : std::string();
            if (sortByName || (!filter.empty() && filter != "*")) {
                const std::string name = e.name();
                key += name;
                if (!passes(filter, plat::asciiLower(name)))
                    continue;
            }
            if (!passes(uidFilter, e.uid))
                continue;
            if (sorting)
                keyed.emplace_back(std::move(key), i);
            else
                selection.push_back(i);
        }
        // Stable, so entries with equal keys keep their order in the set.
        std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return plat::compareTextAscii(a.first, b.first) < 0;
        });
        for (const auto& k : keyed)
            selection.push_back(k.second);
    };
    if (byType) {
        // One pass per type, so the types come in this order and sorting works within each. Types
        // other than these four are not selected in this mode, even when asked for.
        for (const int32_t t : {6, 2, 1, 20})
            if (types.test(static_cast<std::size_t>(t))) {
                TobTypes one;
                one.set(static_cast<std::size_t>(t));
                pass(one);
            }
    } else {
        pass(types);
    }
    return !selection.empty();
}

} // namespace qv::r_style
