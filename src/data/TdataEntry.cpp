#include "data/TdataEntry.h"

#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "data/TdataLinkLite.h"
#include "foundation/TQVini.h"
#include "foundation/Tos.h"
#include "foundation/r_base.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "platform/base/DelphiMath.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "platform/sys/TStringList.h"
#include "storage/Tcolumns.h"

#include <algorithm>

namespace qv {

using plat::ui::TComponent;

namespace {

constexpr int32_t kLinked = 1000;
constexpr int32_t kRow = 24;
constexpr int32_t kMemoRow = 52;

int32_t gp(double v) {
    return os ? os->gp(v) : plat::round32(v);
}

bool startsWith(const std::string& text, const std::string& head) {
    return text.compare(0, head.size(), head) == 0;
}

// The value of a "QV:" option line, or nullptr when the key is not there.
const std::string* optionValue(const std::vector<std::string>& options, const std::string& key,
                               std::string& out) {
    for (const std::string& line : options) {
        const std::size_t eq = line.find('=');
        if (line.substr(0, eq) == key) {
            out = eq == std::string::npos ? std::string() : line.substr(eq + 1);
            return &out;
        }
    }
    return nullptr;
}

// "QV:n" lines of the options or the settings group as option lines.
std::vector<std::string> groupLines(const std::string& group) {
    std::vector<std::string> out;
    if (group.empty())
        return out;
    if (const plat::TStringList* lines = r_base::settings().getSection(group)) {
        for (int32_t i = 0; i < lines->count(); ++i) {
            if (startsWith((*lines)[i], "QV:"))
                out.push_back((*lines)[i]);
        }
    }
    return out;
}

// The built-in identifiers the option lines name as shown; false when they name none at all.
bool builtInsOf(const std::vector<std::string>& options, std::vector<int32_t>& shown) {
    bool any = false;
    shown.clear();
    for (int32_t code : TdataEntry::builtIns()) {
        std::string value;
        if (!optionValue(options, "QV:" + std::to_string(-code), value))
            continue;
        any = true;
        if (value != "no")
            shown.push_back(code);
    }
    return any;
}

bool appliesTo(int32_t code, int32_t obType) {
    switch (code) {
    case gobcol::area:
    case gobcol::hectares:
        return obType == obPolygon;
    case gobcol::length:
        return obType == obLine || obType == obPolygon;
    default:
        return true;
    }
}

bool builtInReadOnly(int32_t code) {
    return code != gobcol::caption && code != gobcol::id && code != gobcol::styleNumber;
}

} // namespace

// ---- TdataField

TdataField::TdataField(TComponent* aowner, int32_t code, const std::string& acaption,
                       bool areadOnly, bool multiLine)
    : TQVcontrol(aowner), columnCode(code), readOnly(areadOnly), caption(acaption) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    if (multiLine) {
        memo = new TMemoPlus(this);
        memo->setParent(this);
        memo->onChange = {this, &TdataField::doChange};
        memo->setEnabled(!readOnly);
    } else {
        edit = new Tedit(this);
        edit->setParent(this);
        edit->onChange = {this, &TdataField::doChange};
        edit->setReadOnly(readOnly);
    }
    onResize = {this, &TdataField::doResize};
    setBounds(0, 0, gp(280), gp(multiLine ? kMemoRow : kRow));
}

TdataField::~TdataField() = default;

void TdataField::setPickList(const plat::TStringList& list) {
    if (list.count() == 0 || readOnly)
        return;
    const std::string current = getval();
    if (!pick) {
        pick = new TcomboBox(this);
        pick->setParent(this);
        pick->onChange = {this, &TdataField::doChange};
    }
    filling = true;
    pick->items().clear();
    bool has = false;
    for (int32_t i = 0; i < list.count(); ++i) {
        pick->add(list[i], i);
        has = has || list[i] == current;
    }
    if (!has && !current.empty())
        pick->add(current, list.count());
    filling = false;
    if (edit)
        edit->setVisible(false);
    if (memo)
        memo->setVisible(false);
    setval(current);
    doResize(this);
}

void TdataField::setval(const std::string& value) {
    filling = true;
    if (pick) {
        int32_t found = -1;
        for (int32_t i = 0; i < pick->items().count(); ++i) {
            if (pick->items()[i] == value)
                found = i;
        }
        if (found < 0 && !value.empty())
            found = pick->add(value, pick->items().count());
        pick->setIndex(found);
    }
    if (edit)
        edit->settext(value);
    if (memo)
        memo->setbartext(value);
    filling = false;
}

std::string TdataField::getval() const {
    if (pick)
        return pick->gettext();
    if (memo)
        return memo->getbartext();
    return edit ? edit->gettext() : std::string();
}

void TdataField::doChange(plat::TObject*) {
    if (!filling && !readOnly)
        onChange.raise(this);
}

void TdataField::doResize(plat::TObject*) {
    const int32_t left = width() * 2 / 5;
    const int32_t w = std::max(width() - left - gp(2), 1);
    if (pick)
        pick->setBounds(left, gp(1), w, gp(kRow - 2));
    if (edit)
        edit->setBounds(left, gp(1), w, gp(kRow - 2));
    if (memo)
        memo->setBounds(left, gp(1), w, std::max(height() - gp(2), 1));
}

void TdataField::paint() {
    TQVcontrol::paint();
    plat::gfx::Canvas& c = canvas();
    c.font().setName("Arial");
    c.font().setSize(8);
    // The style is read from this column: its caption stands out.
    c.font().setStyle(isStyleLink ? plat::gfx::fsBold : plat::gfx::TFontStyles());
    c.font().setColor(isStyleLink ? plat::gfx::RGB(160, 0, 0) : plat::gfx::RGB(0, 0, 0));
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    const std::string text = isStyleLink ? caption + " *" : caption;
    c.textOut(gp(4), gp(4), text);
    c.pen().setColor(plat::gfx::RGB(220, 220, 220));
    c.moveTo(0, height() - 1);
    c.lineTo(width(), height() - 1);
}

// ---- TdataEntry

TdataEntry::TdataEntry(TComponent* aowner) : TQVcontrol(aowner) {
    withBackground = true;
    colour = plat::gfx::RGB(255, 255, 255);
    onResize = {this, &TdataEntry::doResize};
}

TdataEntry::~TdataEntry() = default;

const std::vector<int32_t>& TdataEntry::builtIns() {
    static const std::vector<int32_t> codes = {gobcol::objectType,  gobcol::id,    gobcol::caption,
                                               gobcol::styleNumber, -16,           gobcol::area,
                                               gobcol::hectares,    gobcol::length};
    return codes;
}

std::string TdataEntry::builtInCaption(int32_t code, int32_t obType) {
    switch (code) {
    case gobcol::objectType:
        return word("data", "object type");
    case gobcol::id:
        return word("data", "id");
    case gobcol::caption:
        return word("data", "caption");
    case gobcol::styleNumber:
        return word("data", "style number");
    case -16:
        return word("data", "style name");
    case gobcol::area:
        return word("data", "area (m²)");
    case gobcol::hectares:
        return word("data", "area (ha)");
    case gobcol::length:
        return word("data", obType == obPolygon ? "perimeter (m)" : "length (m)");
    default:
        return {};
    }
}

std::vector<int32_t> TdataEntry::shownBuiltIns(const std::vector<std::string>& options,
                                               const std::string& group) {
    std::vector<int32_t> shown;
    if (builtInsOf(options, shown) || builtInsOf(groupLines(group), shown))
        return shown;
    return builtIns();
}

std::vector<TdataEntry::Row> TdataEntry::rowsFor(Tgob& g) const {
    const int32_t type = g.obType();
    std::vector<Row> own;
    for (int32_t code : shownBuiltIns(fieldOptions, group)) {
        if (appliesTo(code, type))
            own.push_back({code, builtInCaption(code, type), builtInReadOnly(code),
                           code == gobcol::caption && multiLineCaption, nullptr});
    }
    std::vector<Row> data;
    if (g.g && g.g->hasColumns()) {
        const Tcolumns& cols = g.g->columns();
        for (int32_t i = 0; i < cols.count() && i <= gobcol::lastAttribute; ++i) {
            const Tcolumn* c = cols.getitem(i);
            if (c && !c->hidden)
                data.push_back({i, c->getdisplay(), c->readOnly, false, c->pickList});
        }
    }
    if (dataLink && dataLink->hasTable()) {
        for (const auto& [columnName, index] : dataLink->visibleColumns())
            data.push_back({kLinked + index, columnName, false, false, nullptr});
    }
    std::string first;
    const bool dataFirst = optionValue(fieldOptions, "QV:datafirst", first) && first == "yes";
    std::vector<Row> out = dataFirst ? data : own;
    const std::vector<Row>& rest = dataFirst ? own : data;
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TdataField* TdataEntry::fieldOf(int32_t code) const {
    for (TdataField* f : fields) {
        if (f->columnCode == code)
            return f;
    }
    return nullptr;
}

std::string TdataEntry::valueOf(const TdataField& f) const {
    Tgob& g = *fgob;
    const int32_t code = f.columnCode;
    if (code >= kLinked)
        return dataLink ? dataLink->getValue(g, code - kLinked) : std::string();
    if (code == -16) {
        onWantStyleName.raise(fgob);
        return g.lastStyleName;
    }
    if (code == gobcol::caption)
        return g.fcaption;
    return g.getcol(code);
}

void TdataEntry::notification(TComponent* component, plat::ui::TOperation operation) {
    TQVcontrol::notification(component, operation);
    if (operation != plat::ui::TOperation::opRemove)
        return;
    fields.erase(std::remove(fields.begin(), fields.end(), component), fields.end());
    if (changedField == component)
        changedField = nullptr;
    if (styleNameField == component)
        styleNameField = nullptr;
}

void TdataEntry::clearFields() {
    std::vector<TdataField*> old;
    old.swap(fields);
    changedField = nullptr;
    styleNameField = nullptr;
    for (TdataField* f : old)
        delete f;
}

void TdataEntry::refreshValues() {
    for (TdataField* f : fields)
        f->setval(valueOf(*f));
}

Tgob* TdataEntry::liveGob() {
    if (fgob && fcoll && fcoll->IndexOf(fgob) < 0)
        fgob = nullptr;
    return fgob;
}

void TdataEntry::setGob(Tgob* value) {
    fgob = value;
    fcoll = value ? value->g : nullptr;
    if (!fgob) {
        clearFields();
        lastObType = -1;
        return;
    }
    const std::vector<Row> rows = rowsFor(*fgob);
    bool same = rows.size() == fields.size() && lastObType == fgob->obType();
    for (std::size_t i = 0; same && i < rows.size(); ++i)
        same = fields[i]->columnCode == rows[i].code && fields[i]->caption == rows[i].caption &&
               (fields[i]->memo != nullptr) == rows[i].multiLine &&
               fields[i]->readOnly == rows[i].readOnly &&
               (fields[i]->pick != nullptr) ==
                   (rows[i].pickList && rows[i].pickList->count() > 0 && !rows[i].readOnly);
    lastObType = fgob->obType();
    if (!same) {
        clearFields();
        for (const Row& r : rows) {
            auto* f = new TdataField(this, r.code, r.caption, r.readOnly, r.multiLine);
            f->setParent(this);
            f->onChange = {this, &TdataEntry::doFieldChange};
            if (r.pickList)
                f->setPickList(*r.pickList);
            if (r.code == -16)
                styleNameField = f;
            fields.push_back(f);
        }
    }
    for (TdataField* f : fields) {
        f->isStyleLink = fieldid != gobcol::none && f->columnCode == fieldid;
        f->invalidate();
    }
    refreshValues();
    doResize(this);
}

int32_t TdataEntry::rowsHeight() const {
    int32_t h = 0;
    for (const TdataField* f : fields)
        h += f->height();
    return h;
}

void TdataEntry::doFieldChange(plat::TObject* sender) {
    auto* f = dynamic_cast<TdataField*>(sender);
    if (!f || !liveGob())
        return;
    changedField = f;
    const std::string text = f->getval();
    const int32_t code = f->columnCode;
    if (code >= kLinked) {
        if (dataLink)
            dataLink->setValue(*fgob, code - kLinked, text);
    } else {
        fgob->setcol(code, text);
    }
    const bool styleMayChange = f->isStyleLink || code == gobcol::styleNumber;
    if (styleMayChange && styleNameField && styleNameField != f)
        styleNameField->setval(valueOf(*styleNameField));
    onChanged.raise(this);
    if (code == gobcol::caption)
        onCaptionChanged.raise(fgob);
}

void TdataEntry::doResize(plat::TObject*) {
    int32_t y = 0;
    for (TdataField* f : fields) {
        f->setBounds(0, y, std::max(width(), 1), f->height());
        y += f->height();
    }
}

// ---- TdataOptions

TdataOptions::TdataOptions(TComponent* aowner, Tcolumns* acolumns, const std::string& agroup,
                           std::vector<std::string>* afieldOptions)
    : TmodalControl(aowner), columns(acolumns), group(agroup), fieldOptions(afieldOptions) {
    title = word("data", "show these fields");
    auto box = [this](const std::string& text, bool on, int32_t id) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(text);
        b->setchecked(on);
        b->tag = id;
        return b;
    };
    const std::vector<int32_t> on = shown();
    for (int32_t code : TdataEntry::builtIns()) {
        const bool checked = std::find(on.begin(), on.end(), code) != on.end();
        builtInBoxes.push_back(box(TdataEntry::builtInCaption(code, obPolygon), checked, code));
    }
    if (columns) {
        for (int32_t i = 0; i < columns->count(); ++i) {
            if (const Tcolumn* c = columns->getitem(i))
                columnBoxes.push_back(box(c->getdisplay(), !c->hidden, i));
        }
    }
    onOk = {this, &TdataOptions::doOk};
    onPreShow = {this, &TdataOptions::doLayout};
    doLayout(this);
}

TdataOptions::~TdataOptions() = default;

std::vector<int32_t> TdataOptions::shown() const {
    return TdataEntry::shownBuiltIns(fieldOptions ? *fieldOptions : std::vector<std::string>{},
                                     group);
}

void TdataOptions::doLayout(plat::TObject*) {
    const int32_t row = gp(20);
    const int32_t half = (width() - gp(24)) / 2;
    int32_t y = gp(22);
    for (std::size_t i = 0; i < builtInBoxes.size(); ++i) {
        const int32_t x = i % 2 == 0 ? gp(8) : gp(16) + half;
        builtInBoxes[i]->setBounds(x, y, half, row);
        if (i % 2 == 1 || i + 1 == builtInBoxes.size())
            y += row;
    }
    y += gp(6);
    for (std::size_t i = 0; i < columnBoxes.size(); ++i) {
        const int32_t x = i % 2 == 0 ? gp(8) : gp(16) + half;
        columnBoxes[i]->setBounds(x, y, half, row);
        if (i % 2 == 1 || i + 1 == columnBoxes.size())
            y += row;
    }
    setHeight(y + gp(34));
}

void TdataOptions::apply() {
    std::vector<std::string> lines;
    for (const TcheckBox* b : builtInBoxes)
        lines.push_back("QV:" + std::to_string(-static_cast<int32_t>(b->tag)) + "=" +
                        (b->checked() ? "yes" : "no"));
    if (fieldOptions) {
        // Other options of the layer stay as they are.
        std::vector<std::string> kept;
        for (const std::string& line : *fieldOptions) {
            const std::string key = line.substr(0, line.find('='));
            const bool builtIn =
                std::any_of(builtInBoxes.begin(), builtInBoxes.end(), [&](const TcheckBox* b) {
                    return key == "QV:" + std::to_string(-static_cast<int32_t>(b->tag));
                });
            if (!builtIn)
                kept.push_back(line);
        }
        kept.insert(kept.end(), lines.begin(), lines.end());
        *fieldOptions = kept;
    } else if (!group.empty()) {
        TQVini& ini = r_base::settings();
        for (const std::string& line : lines) {
            const std::size_t eq = line.find('=');
            ini.writestring(group, line.substr(0, eq), line.substr(eq + 1));
        }
    }
    if (columns) {
        for (const TcheckBox* b : columnBoxes) {
            if (Tcolumn* c = columns->getitem(static_cast<int32_t>(b->tag)))
                c->hidden = !b->checked();
        }
    }
}

void TdataOptions::doOk(plat::TObject*) {
    apply();
}

} // namespace qv
