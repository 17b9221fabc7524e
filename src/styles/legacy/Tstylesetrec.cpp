/*
 * Holds the styles of one style-set file with their bitmaps, and finds, edits and writes them.
 * Reading gathers everything in a Parsed first, and takeParsed then replaces the set's contents in
 * one go. Lookups by uid and global id use two maps from id to position, built when first needed;
 * edits that shift positions mark them stale with indexDirty_. Entries report line changes to the
 * set through onChange, which raises changed, and the destructor uses that flag to decide whether
 * to write the file back. A failed read sets noWriteBack_, which holds that writing off.
 */
#include "styles/legacy/Tstylesetrec.h"

#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/BmpFile.h"
#include "styles/TstyleMan.h"
#include "styles/legacy/TstyleSetMan.h"
#include "styles/legacy/Tstyledef.h"

#include <algorithm>
#include <random>

namespace qv::r_style {

namespace {

constexpr const char* kStyles = "styles";
constexpr const char* kBitmaps = "bitmaps";
constexpr const char* kDefaultFile = "default styles.QVstyles";

// Without os there is no translation and the term is returned as it stands.
std::string word(const char* group, const std::string& term) {
    return os ? os->wd(group, term) : term;
}

std::string hexOf(std::string_view bytes) {
    return Tos::hexFromMem(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

} // namespace

// ---- Tstylerec

Tstylerec::Tstylerec(Tstylesetrec* set) : fssr(set) {
    a.caseSensitive = true;
    // A change to the lines runs through linesChanged to this entry's onChange, and from there to
    // the set's entryChanged. An entry made without a set has no receiver until place joins it to
    // one.
    a.onChange = plat::TNotifyEvent(this, &Tstylerec::linesChanged);
    if (set)
        onChange = plat::TNotifyEvent(set, &Tstylesetrec::entryChanged);
}

Tstylerec::~Tstylerec() {
    // Detached before the members are destroyed, so that no late change calls into a
    // half-destroyed entry.
    a.onChange.clear();
}

void Tstylerec::linesChanged(plat::TObject* /*sender*/) {
    // The picture shows the old lines; dropping it makes the next getPreview draw it again.
    fpreview.reset();
    onChange.raise(this);
}

// Does not raise onChange; the set is told separately, because its index holds global ids as well.
void Tstylerec::setGlobalUid(int32_t id) {
    if (id == fglobalUid)
        return;
    fglobalUid = id;
    if (fssr)
        fssr->globalUidChanged();
}

std::string Tstylerec::value(std::string_view key) const {
    return a.values(key);
}

void Tstylerec::setValue(std::string_view key, std::string_view value) {
    a.setValue(key, value);
}

// Draws the preview on first request and keeps it. The entry owns the bitmap, so the pointer lasts
// only until the lines change or the entry goes.
plat::gfx::Bitmap* Tstylerec::getPreview() {
    if (!fpreview)
        refreshPreview();
    return fpreview.get();
}

void Tstylerec::refreshPreview() {
    TstyleMan::ensure().UpdatePreview(*this);
}

// Copies type, lines and preview, but not the uid; the global id comes along only for type 17. A
// caller that needs the others has to set them itself, as Tstylesetrec::assign does.
void Tstylerec::assign(const Tstylerec& source) {
    if (&source == this)
        return;
    fpreview.reset();
    obType = source.obType;
    if (obType == 17)
        setGlobalUid(source.globalUid());
    // With the handler off, copying the lines neither drops the preview nor marks the set as
    // changed for each line.
    const plat::TNotifyEvent keep = a.onChange;
    a.onChange.clear();
    a.clear();
    for (int i = 0; i < source.a.count(); ++i)
        a.add(source.a[i]);
    a.onChange = keep;
    if (source.fpreview)
        fpreview = std::make_unique<plat::gfx::Bitmap>(*source.fpreview);
}

// ---- Tstylesetrec: construction and lifetime

struct Tstylesetrec::Parsed {
    // Results of one reading, kept apart from the set so that its present entries stay in use
    // until takeParsed.
    std::vector<std::unique_ptr<Tstylerec>> entries;
    std::vector<std::pair<std::string, TsharedBitmap>> bitmaps;
    // Default uids in the order polygon, line, point, text, used when the file names none.
    std::string ids[4] = {"0", "10000", "20000", "30000"};
};

// An empty name loads the default styles; the set then stays nameless, is not registered and is
// never written by the destructor.
Tstylesetrec::Tstylesetrec(const std::string& fileName) {
    sd = std::make_unique<Tstyledef>();
    sd->ssr = this;
    loadFromFile(fileName);
    TstyleMan::ensure();
    registerAs(fileName);
}

// A null ini leaves the set without loaded entries and unregistered.
Tstylesetrec::Tstylesetrec(TQVini* ini, bool allowEmptySet) : allowEmpty(allowEmptySet) {
    sd = std::make_unique<Tstyledef>();
    sd->ssr = this;
    TstyleMan::ensure();
    if (!ini)
        return;
    // A set that may be empty takes only the file's name when [styles] is missing, so the default
    // styles are not loaded into it.
    if (allowEmpty && !ini->sectionExists(kStyles))
        fname = ini->fname;
    else
        loadFromFile(*ini);
    registerAs(ini->fname);
}

Tstylesetrec::~Tstylesetrec() {
    // Tests styleman instead of calling ensure, so that leaving the list does not itself create a
    // manager. The set leaves before anything is torn down and can no longer be found by file
    // name.
    if (styleman && styleman->styleSetMan)
        styleman->styleSetMan->doDestroy(this);
    // Three conditions guard the write: something changed, there is a file to write to, and the
    // last read did not fail. Without the last one, a file that could not be read would be
    // replaced by what the set happens to hold.
    if (changed && !fname.empty() && !noWriteBack_)
        savetofile(fname);
    resolving_.clear();
    // The manager may still point at sd, which is freed with this set.
    if (styleman && styleman->styleDef() == sd.get())
        styleman->setStyleDef(nullptr);
    // The entries are freed after this body; without handlers they cannot report to a set that is
    // going away.
    for (auto& e : entries_)
        e->onChange.clear();
}

void Tstylesetrec::registerAs(const std::string& name) {
    // A nameless set stays out of the manager's list, which is kept by file name.
    if (!name.empty())
        if (TstyleMan* man = &TstyleMan::ensure(); man->styleSetMan)
            man->styleSetMan->doCreate(this, name);
}

void Tstylesetrec::entryChanged(plat::TObject* /*sender*/) {
    changed = true;
}

// ---- files

void Tstylesetrec::loadFromFile(const std::string& name) {
    const std::string fileName = name; // the name may be this set's own, which reading changes
    if (fileName.empty()) {
        // An empty name means the default file beside the program, or the program settings if that
        // file does not exist. fname is put back each time, because otherwise the set would take
        // over the source's name and later be written into it.
        const std::string def = os ? os->fappdir + kDefaultFile : std::string();
        if (!def.empty() && os->FileExists(def)) {
            TQVini ini(def, true);
            const std::string keep = fname;
            loadFromFile(ini);
            fname = keep;
        } else {
            const std::string keep = fname;
            loadFromFile(r_base::settings());
            fname = keep;
        }
        return;
    }
    TQVini ini(fileName, true);
    if (!ini.readError.empty()) {
        r_base::yo("The style set " + fileName + " could not be read (" + ini.readError +
                   "); it was left as it was.");
        // The entries stay as they were. The block on writing back lasts until [styles] is read
        // successfully or the set is saved under its own name.
        noWriteBack_ = true;
        return;
    }
    loadFromFile(ini);
    // Keeps the name exactly as given, since savetofile compares it letter for letter to tell the
    // set's own file from a copy.
    fname = fileName;
}

void Tstylesetrec::loadFromFile(TQVini& ini) {
    // A file without styles gives its name to the set, but the styles come from the default file.
    // Later saving therefore goes to this file and not to the default one.
    if (!ini.sectionExists(kStyles)) {
        polystyleID = "0";
        linestyleID = "10000";
        pointstyleID = "20000";
        textstyleID = "30000";
        fname = ini.fname;
        const std::string keep = fname;
        loaddefaults();
        fname = keep;
        return;
    }
    Parsed parsed;
    bool ok = true;
    readIni(ini, parsed, ok);
    takeParsed(parsed);
    fname = ini.fname;
    noWriteBack_ = false;
}

void Tstylesetrec::readIni(TQVini& ini, Parsed& into, bool& ok) const {
    // The bitmaps first: a value that is no bitmap is skipped with a message.
    if (const plat::TStringList* lines = ini.getSection(kBitmaps)) {
        for (int i = 0; i < lines->count(); ++i) {
            const std::string& line = (*lines)[i];
            const std::size_t eq = line.find('=');
            const std::string name = Tos::Trim(line.substr(0, eq));
            // Lines without "=" and values that yield no bytes are passed over silently; only a
            // bitmap that fails to decode gives a message.
            if (eq == std::string::npos)
                continue;
            std::vector<uint8_t> bytes;
            Tos::memFromHex(bytes, Tos::Trim(std::string_view(line).substr(eq + 1)));
            if (bytes.empty())
                continue;
            // Names are compared without regard to letter case, and the first readable bitmap of a
            // name wins.
            const bool known =
                std::any_of(into.bitmaps.begin(), into.bitmaps.end(),
                            [&](const auto& b) { return plat::sameTextAscii(b.first, name); });
            if (known)
                continue;
            auto bm = std::make_shared<plat::gfx::Bitmap>();
            std::string why;
            if (!plat::gfx::decodeBmp(
                    std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    *bm, &why)) {
                r_base::yo("The bitmap \"" + name + "\" of the style set " + ini.fname +
                           " could not be read (" + why + "); it was skipped.");
                ok = false;
                continue;
            }
            into.bitmaps.emplace_back(name, std::move(bm));
        }
    }
    const plat::TStringList* lines = ini.getSection(kStyles);
    if (!lines)
        return;
    // The entry being filled. A new one starts whenever the uid differs from the line before, so
    // the lines of one style have to stand together: 10001, 10002, 10001 gives three entries, and
    // lookup by uid finds only the first 10001.
    Tstylerec* cur = nullptr;
    // Gives an entry that had no id line a fresh global id. Runs when the next entry starts and
    // once more after the loop for the last one.
    const auto finish = [&] {
        if (cur && cur->globalUid() == 0)
            cur->setGlobalUid(newGlobalUid());
    };
    for (int i = 0; i < lines->count(); ++i) {
        const std::string& line = (*lines)[i];
        // A line without a dot belongs to the whole set and can only be one of the four default
        // uids; other such lines are ignored. With a dot, what stands before the first one is the
        // uid.
        const std::size_t dot = line.find('.');
        if (dot == std::string::npos) {
            const std::size_t eq = line.find('=');
            const std::string key = Tos::Trim(line.substr(0, eq));
            const std::string value =
                eq == std::string::npos ? std::string() : Tos::Trim(line.substr(eq + 1));
            if (key == "polygon style")
                into.ids[0] = value;
            else if (key == "line style")
                into.ids[1] = value;
            else if (key == "point style")
                into.ids[2] = value;
            else if (key == "text style")
                into.ids[3] = value;
            continue;
        }
        const std::string uid = Tos::Trim(line.substr(0, dot));
        const std::string rest = Tos::Trim(line.substr(dot + 1));
        // A line starting with a dot has no style to belong to while no entry has begun.
        if (!cur && uid.empty())
            continue;
        if (!cur || !plat::sameTextAscii(cur->uid, uid)) {
            finish();
            // The cast is needed because an entry keeps a non-const pointer to its set in order to
            // report changes.
            into.entries.push_back(std::make_unique<Tstylerec>(const_cast<Tstylesetrec*>(this)));
            cur = into.entries.back().get();
            cur->uid = uid;
        }
        // Type and id go into fields and the rest into the entry's lines, so saving does not write
        // them twice. "10001.type=line" sets obType, while "10001.name=Road" adds the line
        // "name=Road".
        if (rest.rfind("type=", 0) == 0)
            cur->obType = TstyleMan::ObjectCode(rest.substr(5));
        else if (rest.rfind("id=", 0) == 0)
            cur->setGlobalUid(Tos::StrToInt(rest.substr(3)));
        else
            cur->a.add(rest);
    }
    finish();
}

void Tstylesetrec::takeParsed(Parsed& parsed) {
    // resolving_ holds pointers to entries, so it is emptied before the old entries are freed
    // below.
    resolving_.clear();
    for (auto& e : entries_)
        e->onChange.clear();
    entries_ = std::move(parsed.entries);
    fBitmaps = std::move(parsed.bitmaps);
    polystyleID = parsed.ids[0];
    linestyleID = parsed.ids[1];
    pointstyleID = parsed.ids[2];
    textstyleID = parsed.ids[3];
    indexDirty_ = true;
    // Needs the new entries and the new default uids in place, as it checks one against the other.
    repairDefaults();
    // Reading may have given out global ids or replaced default uids that the file does not have;
    // the flag lets the destructor write them. reload clears it again.
    changed = true;
}

// Makes each default uid name an entry of its own type. If polystyleID is "0" but the only
// polygons are 10 and 12, it becomes "10". Without any entry of the type the uid stays as it is.
void Tstylesetrec::repairDefaults() {
    const std::pair<std::string*, int32_t> ids[] = {
        {&polystyleID, 6}, {&linestyleID, 2}, {&pointstyleID, 1}, {&textstyleID, 20}};
    for (const auto& [id, type] : ids) {
        bool found = false;
        int32_t first = -1;
        for (int32_t i = 0; i < getcount() && !found; ++i) {
            const Tstylerec& e = *entries_[static_cast<std::size_t>(i)];
            if (e.obType != type)
                continue;
            if (first < 0)
                first = i;
            found = plat::sameTextAscii(e.uid, *id);
        }
        if (!found && first >= 0)
            *id = entries_[static_cast<std::size_t>(first)]->uid;
    }
}

void Tstylesetrec::loaddefaults() {
    // A set that may be empty gets no default styles, and without os the folder of the default
    // file is unknown.
    if (allowEmpty || !os)
        return;
    const std::string def = os->fappdir + kDefaultFile;
    if (!os->FileExists(def))
        return;
    TQVini ini(def, true);
    // A default file without [styles] loads nothing: the defaults are never read recursively.
    if (!ini.sectionExists(kStyles))
        return;
    Parsed parsed;
    bool ok = true;
    readIni(ini, parsed, ok);
    // Replaces entries, bitmaps and the default uids, but not fname, so the set keeps its own
    // file.
    takeParsed(parsed);
}

// Unsaved edits of a named set are lost when its file is read again. The flag is cleared last
// because takeParsed raises it.
void Tstylesetrec::reload() {
    clearBitmaps();
    if (!fname.empty())
        loadFromFile(fname);
    changed = false;
}

// Does not leave a named set empty: reload fills it from its file again, and the uids set here are
// then replaced by the loaded ones. A nameless set keeps its entries.
void Tstylesetrec::clear() {
    polystyleID = "0";
    linestyleID = "10000";
    pointstyleID = "20000";
    textstyleID = "30000";
    changed = false;
    reload();
}

bool Tstylesetrec::savetofile(const std::string& fileName, const plat::TStringList* uids) {
    if (fileName.empty())
        return false;
    TQVini ini(fileName);
    // A file that cannot be read is not written either, as its other sections would be lost.
    if (!ini.readError.empty()) {
        r_base::log("The style set was not written to " + fileName + ": " + ini.readError);
        return false;
    }
    savetofile(ini, uids);
    const bool written = ini.save();
    // Writing a copy under another name leaves changed set, because the set's own file still lacks
    // the edits.
    if (written && fileName == fname) {
        changed = false;
        noWriteBack_ = false;
    }
    return written;
}

void Tstylesetrec::savetofile(TQVini& ini, const plat::TStringList* uids) {
    // The section is rebuilt from nothing, so styles deleted from the set disappear from the file
    // too.
    ini.EraseSection(kStyles);
    ini.writestring(kStyles, "polygon style", polystyleID);
    plat::TStringList& out = *ini.getOrCreateSection(kStyles);
    out.add("line style=" + linestyleID);
    out.add("point style=" + pointstyleID);
    out.add("text style=" + textstyleID);
    std::unordered_set<std::string> wanted;
    // Uids are compared in lower case. A null list writes all entries; an empty list writes none
    // of them, though the default uids are still written.
    if (uids)
        for (int i = 0; i < uids->count(); ++i)
            wanted.insert(plat::asciiLower((*uids)[i]));
    // At least 1, so that the progress division also works for an empty set.
    const double n = std::max(1, getcount());
    TstyleMan& man = TstyleMan::ensure();
    for (int32_t i = 0; i < getcount(); ++i) {
        Tstylerec& e = *entries_[static_cast<std::size_t>(i)];
        if (uids && !wanted.contains(plat::asciiLower(e.uid)))
            continue;
        // Entries take the first 0.8 of the progress: with four entries, the third (i = 2) reports
        // 0.4.
        man.setProgress(0.8 * i / n);
        // Zero means no global id, and reading would invent a new one each time; giving it here
        // makes the id lasting.
        if (e.globalUid() == 0)
            e.setGlobalUid(newGlobalUid());
        out.add(e.uid + ".type=" + TstyleMan::ObjectName(e.obType));
        out.add(e.uid + ".id=" + std::to_string(e.globalUid()));
        for (int k = 0; k < e.a.count(); ++k)
            out.add(e.uid + "." + e.a[k]);
    }
    for (std::size_t b = 0; b < fBitmaps.size(); ++b) {
        man.setProgress(0.8 + 0.2 * static_cast<double>(b) / n);
        if (fBitmaps[b].second)
            ini.writestring(kBitmaps, fBitmaps[b].first,
                            hexOf(plat::gfx::encodeBmp(*fBitmaps[b].second)));
    }
    man.setProgress(0);
}

// Writes the same layout as a file, but the id only for type 17. Other entries get new global ids
// when such a list is read back. A name without a bitmap gives an empty value.
void Tstylesetrec::savetolist(plat::TStringList& list) {
    list.add("[styles]");
    list.add("polygon style=" + polystyleID);
    list.add("line style=" + linestyleID);
    list.add("point style=" + pointstyleID);
    list.add("text style=" + textstyleID);
    for (const auto& e : entries_) {
        list.add(e->uid + ".type=" + TstyleMan::ObjectName(e->obType));
        if (e->obType == 17)
            list.add(e->uid + ".id=" + std::to_string(e->globalUid()));
        for (int k = 0; k < e->a.count(); ++k)
            list.add(e->uid + "." + e->a[k]);
    }
    list.add("");
    if (!fBitmaps.empty()) {
        list.add("[bitmaps]");
        for (const auto& [name, bm] : fBitmaps)
            list.add(name + "=" + (bm ? hexOf(plat::gfx::encodeBmp(*bm)) : std::string()));
        list.add("");
    }
    // The list counts as saved: the destructor writes nothing unless something changes afterwards.
    changed = false;
}

// Makes a deep copy of entries, default uids and bitmaps. fname is not copied, so this set still
// belongs to its own file, which the destructor then updates.
void Tstylesetrec::assign(const Tstylesetrec& source) {
    if (&source == this)
        return;
    clearBitmaps();
    resolving_.clear();
    for (auto& e : entries_)
        e->onChange.clear();
    entries_.clear();
    polystyleID = source.polystyleID;
    linestyleID = source.linestyleID;
    pointstyleID = source.pointstyleID;
    textstyleID = source.textstyleID;
    for (const auto& src : source.entries_) {
        auto e = std::make_unique<Tstylerec>(this);
        // The entry's own assign leaves out the uid, and copies the global id only for type 17, so
        // both are set here for every entry.
        e->uid = src->uid;
        e->assign(*src);
        e->setGlobalUid(src->globalUid());
        entries_.push_back(std::move(e));
    }
    // Each bitmap is copied rather than shared, so that drawing into one set's picture leaves the
    // other's alone.
    for (const auto& [name, bm] : source.fBitmaps)
        fBitmaps.emplace_back(name, bm ? std::make_shared<plat::gfx::Bitmap>(*bm) : nullptr);
    indexDirty_ = true;
    changed = true;
}

// ---- lookups

void Tstylesetrec::ensureIndex() const {
    // The maps are rebuilt in list order. Callers need not prepare anything, but must not keep a
    // position across an edit.
    if (!indexDirty_)
        return;
    byUid_.clear();
    byGlobal_.clear();
    byUid_.reserve(entries_.size());
    byGlobal_.reserve(entries_.size());
    for (int32_t i = 0; i < getcount(); ++i)
        noteAppended(i);
    indexDirty_ = false;
}

void Tstylesetrec::noteAppended(int32_t index) const {
    const Tstylerec& e = *entries_[static_cast<std::size_t>(index)];
    // try_emplace keeps what is there, so of several entries with one uid the earliest is found.
    // Keys are in lower case because uids ignore letter case.
    byUid_.try_emplace(plat::asciiLower(e.uid), index);
    // Zero stands for no id and is left out; otherwise all entries without one would share a key.
    if (e.globalUid() != 0)
        byGlobal_.try_emplace(e.globalUid(), index);
}

Tstylerec* Tstylesetrec::getrec(int32_t index) const {
    if (index < 0 || index >= getcount())
        return nullptr;
    return entries_[static_cast<std::size_t>(index)].get();
}

// Type 0 matches every type. The name has to match exactly, letter case included, and the first
// hit in list order counts.
int32_t Tstylesetrec::IndexOf(int32_t obType, std::string_view name) const {
    for (int32_t i = 0; i < getcount(); ++i) {
        const Tstylerec& e = *entries_[static_cast<std::size_t>(i)];
        if ((obType == 0 || e.obType == obType) && e.value("name") == name)
            return i;
    }
    return -1;
}

int32_t Tstylesetrec::IndexOf(std::string_view name) const {
    return IndexOf(0, name);
}

// Tells the two kinds of number apart by size: 20005 is looked up as the uid "20005", while 100000
// and above, or a negative number, is a global id. newGlobalUid keeps to this by never going below
// 100000.
int32_t Tstylesetrec::IndexOf(int32_t number) const {
    ensureIndex();
    if (number >= 100000 || number < 0) {
        const auto it = byGlobal_.find(number);
        return it == byGlobal_.end() ? -1 : it->second;
    }
    return IndexOfUid(std::to_string(number));
}

int32_t Tstylesetrec::IndexOf(const Tstylerec* rec) const {
    for (int32_t i = 0; i < getcount(); ++i)
        if (entries_[static_cast<std::size_t>(i)].get() == rec)
            return i;
    return -1;
}

int32_t Tstylesetrec::IndexOfUid(std::string_view uid) const {
    ensureIndex();
    const auto it = byUid_.find(plat::asciiLower(uid));
    return it == byUid_.end() ? -1 : it->second;
}

bool Tstylesetrec::ContainsType(int32_t obType) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const auto& e) { return e->obType == obType; });
}

std::string Tstylesetrec::getname(int32_t index) const {
    const Tstylerec* e = getrec(index);
    if (!e)
        return {};
    const int32_t n = Tos::StrToInt(e->uid);
    // The uids 0, 10000, 20000 and 30000 are the fixed unclassified styles and get a translated
    // name whatever their lines say. Any other, such as 10001 or 40000, shows its own name, or its
    // position in the list if it has none.
    if (n % 10000 != 0 || n > 30000) {
        const std::string name = e->name();
        return name.empty() ? std::to_string(index) : name;
    }
    switch (n) {
    case 0:
        return word("styles", "unclassified polygon");
    case 10000:
        return word("styles", "unclassified line");
    case 20000:
        return word("styles", "unclassified point");
    case 30000:
        return word("styles", "unclassified text");
    default:
        return {};
    }
}

void Tstylesetrec::setName(int32_t index, std::string_view name) {
    if (Tstylerec* e = getrec(index))
        e->setValue("name", name);
}

// Looks for the default entry by type and uid. The callers pass the same member as id and as fix,
// so the reset must wait until the search is over.
std::string Tstylesetrec::defaultName(const std::string& id, int32_t obType, const char* term,
                                      std::string& fix, const char* reset) {
    for (const auto& e : entries_)
        if (e->obType == obType && plat::sameTextAscii(e->uid, id))
            return e->name();
    // Asking for the name can therefore alter the set: with polystyleID "12" and no polygon of
    // that uid, it becomes "0" and the general term is returned.
    fix = reset;
    return word("style", term);
}

std::string Tstylesetrec::getPoly() {
    return defaultName(polystyleID, 6, "unclassified polygon", polystyleID, "0");
}

std::string Tstylesetrec::getLine() {
    return defaultName(linestyleID, 2, "unclassified line", linestyleID, "10000");
}

std::string Tstylesetrec::getPoint() {
    return defaultName(pointstyleID, 1, "unclassified point", pointstyleID, "20000");
}

std::string Tstylesetrec::getText() {
    return defaultName(textstyleID, 20, "unclassified text", textstyleID, "30000");
}

bool Tstylesetrec::getDesc() const {
    // Settings of the whole set are kept in an entry with the uid "options". No such entry, or no
    // value in it, means not descending.
    const int32_t i = IndexOfUid("options");
    if (i < 0)
        return false;
    const std::string v = entries_[static_cast<std::size_t>(i)]->value("descending");
    return Tos::StrAsBool(v.empty() ? "no" : v);
}

void Tstylesetrec::setDesc(bool descending) {
    int32_t i = IndexOfUid("options");
    // Creates the entry on first use, with type 0. It counts among the entries and is saved like a
    // style.
    Tstylerec* e = i >= 0 ? getrec(i) : addWithUid("options", 0);
    e->setValue("descending", descending ? "yes" : "no");
}

// ---- editing

int32_t Tstylesetrec::bandBase(int32_t obType) {
    // First uid of the range in which new styles of a type are numbered. The types not named here
    // share the range from 70000.
    switch (obType) {
    case 6:
        return 0;
    case 2:
        return 10000;
    case 1:
        return 20000;
    case 20:
        return 30000;
    case 17:
        return 40000;
    case 14:
        return 50000;
    case 15:
        return 60000;
    default:
        return 70000;
    }
}

int32_t Tstylesetrec::typeOfUid(int32_t uid) {
    // Goes the other way, from uid to type: 20005 / 10000 is 2, hence type 1. Anything outside
    // 10000 to 49999 counts as a polygon.
    switch (uid / 10000) {
    case 1:
        return 2;
    case 2:
        return 1;
    case 3:
        return 20;
    case 4:
        return 17;
    default:
        return 6;
    }
}

int32_t Tstylesetrec::newGlobalUid() {
    static std::mt19937 gen{std::random_device{}()};
    std::uniform_int_distribution<int32_t> d(0, 1999999999);
    // Gives 100000 to 2000099999, which fits in int32_t and is never 0, the mark for no id.
    return d(gen) + 100000;
}

// Returns an unused uid, not a name. It first tries the offset lastNew, which all types share, and
// searches from the start of the range only if that is taken. With lastNew = 3, type 2 gets
// "10003" and lastNew becomes 4; if 10003 is taken and 10002 is the first free one, it gets
// "10002" and lastNew becomes 3.
std::string Tstylesetrec::NextFreeName(int32_t obType) {
    const int64_t base = bandBase(obType);
    const auto taken = [this](int64_t n) { return IndexOfUid(std::to_string(n)) >= 0; };
    if (!taken(base + lastNew)) {
        const int64_t r = base + lastNew;
        ++lastNew;
        return std::to_string(r);
    }
    // Starts one past the base, since the base is the uid of the unclassified style in the first
    // four ranges.
    int64_t r = base + 1;
    while (taken(r))
        ++r;
    lastNew = static_cast<int32_t>(r - base + 1);
    return std::to_string(r);
}

// Takes ownership and joins the entry to the set; a bad index returns null and frees it. The uid
// and global id should be set before the call, because appending indexes them at once.
Tstylerec* Tstylesetrec::place(int32_t index, std::unique_ptr<Tstylerec> rec) {
    if (index < 0 || index > getcount())
        return nullptr;
    rec->fssr = this;
    rec->onChange = plat::TNotifyEvent(this, &Tstylesetrec::entryChanged);
    Tstylerec* e = rec.get();
    const bool append = index == getcount();
    entries_.insert(entries_.begin() + index, std::move(rec));
    // Appending leaves all positions as they were, so a valid index needs just one addition.
    // Inserting further up shifts the later entries and calls for a rebuild.
    if (append && !indexDirty_)
        noteAppended(index);
    else
        indexDirty_ = true;
    changed = true;
    return e;
}

Tstylerec* Tstylesetrec::add(int32_t obType) {
    return insert(getcount(), obType);
}

Tstylerec* Tstylesetrec::insert(int32_t index, int32_t obType) {
    // Checked before NextFreeName, which would otherwise move lastNew on for an entry that is
    // never placed.
    if (index < 0 || index > getcount())
        return nullptr;
    // Joined to the set only when placed, so that its new global id is indexed with it.
    auto e = std::make_unique<Tstylerec>();
    e->obType = obType;
    e->uid = NextFreeName(obType);
    e->setGlobalUid(newGlobalUid());
    return place(index, std::move(e));
}

// Uses the uid as given, without looking whether it exists, and gives no global id; savetofile
// supplies one if it is still 0.
Tstylerec* Tstylesetrec::addWithUid(std::string_view uid, int32_t obType) {
    auto e = std::make_unique<Tstylerec>(this);
    e->uid = std::string(uid);
    e->obType = obType;
    return place(getcount(), std::move(e));
}

Tstylerec* Tstylesetrec::add(std::unique_ptr<Tstylerec> rec, bool overwrite) {
    return insert(getcount(), std::move(rec), overwrite);
}

// Takes ownership of the entry in every case. A name already used by the same type is resolved in
// one of two ways: the old entry is replaced where it stands and index is ignored, or the new one
// is renamed.
Tstylerec* Tstylesetrec::insert(int32_t index, std::unique_ptr<Tstylerec> rec, bool overwrite) {
    if (!rec || index < 0 || index > getcount())
        return nullptr;
    const std::string name = rec->name();
    if (const int32_t old = IndexOf(rec->obType, name); old >= 0) {
        if (overwrite) {
            auto& slot = entries_[static_cast<std::size_t>(old)];
            // The newcomer takes over the old uid, so whatever refers to the style by uid now
            // reaches the new one. Has to happen before the slot is overwritten, which frees the
            // old entry.
            rec->uid = slot->uid;
            rec->fssr = this;
            rec->onChange = plat::TNotifyEvent(this, &Tstylesetrec::entryChanged);
            slot->onChange.clear();
            slot = std::move(rec);
            indexDirty_ = true;
            changed = true;
            return slot.get();
        }
        // Counts up until the name is free: with "Road" and "Road (1)" present, the new style
        // becomes "Road (2)".
        for (int n = 1;; ++n) {
            const std::string tried = name + " (" + std::to_string(n) + ")";
            if (IndexOf(rec->obType, tried) < 0) {
                rec->setValue("name", tried);
                break;
            }
        }
    }
    // Whatever uid the entry brought along is replaced by a free one in its type's range; its
    // global id stays.
    rec->uid = NextFreeName(rec->obType);
    return place(index, std::move(rec));
}

void Tstylesetrec::deleteEntry(int32_t index) {
    if (index < 0 || index >= getcount())
        return;
    // Has to come before the erase, which frees the entry and would leave a dangling pointer in
    // resolving_.
    resolving_.erase(entries_[static_cast<std::size_t>(index)].get());
    entries_.erase(entries_.begin() + index);
    indexDirty_ = true;
    changed = true;
}

void Tstylesetrec::swap(const Tstylerec* a, const Tstylerec* b) {
    // An entry that is not in the set gives -1, and the swap below then does nothing.
    swap(IndexOf(a), IndexOf(b));
}

void Tstylesetrec::swap(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= getcount() || b >= getcount())
        return;
    // Only the owning pointers change places, so pointers to the two entries stay valid while
    // their positions do not.
    std::swap(entries_[static_cast<std::size_t>(a)], entries_[static_cast<std::size_t>(b)]);
    indexDirty_ = true;
    changed = true;
}

// "Up" is towards the end of the list, to the next higher index; the last entry stays where it is.
void Tstylesetrec::moveup(int32_t index) {
    if (index >= 0 && index < getcount() - 1)
        swap(index, index + 1);
}

// Towards the start of the list; the first entry stays.
void Tstylesetrec::movedown(int32_t index) {
    if (index > 0 && index < getcount())
        swap(index, index - 1);
}

// Sets one key given as "uid.key", split at the first dot: "10005.line.width" sets "line.width" on
// the style 10005. An unknown number creates the style, and a type name applies the change to a
// range of uids. With nothing after the uid the style is deleted.
void Tstylesetrec::setProperty(std::string_view key, std::string_view value) {
    const std::size_t dot = key.find('.');
    const std::string head = Tos::Trim(key.substr(0, dot));
    const std::string rest =
        dot == std::string_view::npos ? std::string() : Tos::Trim(key.substr(dot + 1));
    int32_t index = IndexOfUid(head);
    if (index < 0) {
        int32_t number = 0;
        if (!Tos::StrToInt(head, number)) {
            // A type name, optionally followed by the first and the last uid of a range.
            std::string fields = head;
            const std::string typeName = Tos::Trim(Tos::GetnextEx(fields, ','));
            const int32_t type = TstyleMan::ObjectCode(typeName);
            if (type != 1 && type != 2 && type != 6 && type != 20)
                return;
            const int64_t base = bandBase(type);
            const std::string first = Tos::Trim(Tos::GetnextEx(fields, ','));
            const std::string last = Tos::Trim(fields);
            // The remainder lets a bound be given with or without the type's base: for lines both
            // 5 and 10005 mean 10005. "line,5,20" covers 10005 to 10020, and "line" alone 10000 to
            // 19999.
            const int64_t from = (first.empty() ? 0 : Tos::StrToInt(first) % 10000) + base;
            const int64_t to = (last.empty() ? 9999 : Tos::StrToInt(last) % 10000) + base;
            // The uids are gathered first because the calls below may delete entries, which would
            // upset a loop running over the entries themselves.
            std::vector<std::string> hits;
            for (const auto& e : entries_) {
                const int64_t n = Tos::StrToInt(e->uid);
                if (n >= from && n <= to)
                    hits.push_back(e->uid);
            }
            for (const std::string& uid : hits)
                setProperty(uid + "." + rest, value);
            return;
        }
        // The type follows from the number's range, and the new entry is last in the list.
        addWithUid(head, typeOfUid(number));
        index = getcount() - 1;
    }
    Tstylerec& e = *entries_[static_cast<std::size_t>(index)];
    if (rest == "type") {
        e.obType = TstyleMan::ObjectCode(value);
        // The type is a plain field that raises no event, so the flag is set by hand; setValue
        // below reports through the entry's lines instead.
        changed = true;
    } else if (rest.empty()) {
        // The reference e is dead after this call.
        deleteEntry(index);
    } else {
        e.setValue(rest, value);
    }
}

// ---- bitmaps

TsharedBitmap Tstylesetrec::bitmap(std::string_view name) const {
    // The result shares ownership, so a caller's bitmap outlives its removal from the set. Letter
    // case in the name is ignored.
    for (const auto& [n, bm] : fBitmaps)
        if (plat::sameTextAscii(n, name))
            return bm;
    return nullptr;
}

// Replaces, adds or, given a null bitmap, removes. A null bitmap under an unknown name changes
// nothing and leaves bitmapschanged alone.
void Tstylesetrec::setBitmap(std::string_view name, TsharedBitmap bm) {
    for (auto it = fBitmaps.begin(); it != fBitmaps.end(); ++it)
        if (plat::sameTextAscii(it->first, name)) {
            if (bm)
                it->second = std::move(bm);
            else
                fBitmaps.erase(it);
            bitmapschanged = true;
            // Has to leave the loop here, since the iterator is no longer valid after an erase.
            return;
        }
    if (bm) {
        fBitmaps.emplace_back(std::string(name), std::move(bm));
        bitmapschanged = true;
    }
}

void Tstylesetrec::clearBitmaps() {
    // Bitmaps that others still share live on; only the set's hold on them ends. Neither change
    // flag is touched.
    fBitmaps.clear();
}

} // namespace qv::r_style
