/*
 * One pop-up form serves several small dialogs, and the option number given to the constructor
 * decides which controls exist, where layout puts them and which labels paint draws. The caller
 * then supplies data through setList, setcap or one of the initSearch calls, and reads the outcome
 * from the modal result and from fields such as resultid, results and gotoRec. A search runs from
 * the chosen fields through RefreshSearch, which groups objects into rows_, to getsearchresult,
 * which finds the objects of one row again. Both passes number objects with walk, so the sources
 * must not change between them. On the coordinate face, x and y, the grid reference and latitude
 * and longitude rewrite one another as the user types.
 */
#include "navigation/TgazDlg.h"

#include "controls/TPickLatLong.h"
#include "controls/TQVbutton.h"
#include "controls/TcheckBox.h"
#include "controls/TcomboBox.h"
#include "controls/Tedit.h"
#include "controls/TeditPlus.h"
#include "controls/TlistBox.h"
#include "coords/r_coords.h"
#include "foundation/Tos.h"
#include "foundation/Tunits.h"
#include "foundation/Tview.h"
#include "foundation/r_base.h"
#include "navigation/r_navigate_p.h"
#include "objects/Tgob.h"
#include "objects/TgobArray.h"
#include "objects/TlatLongConverter.h"
#include "objects/TreadDraIni.h"
#include "objects/r_Dra.h"
#include "platform/base/Utf8.h"
#include "platform/gfx/Bitmap.h"
#include "platform/gfx/Canvas.h"
#include "project/Tlayer.h"
#include "project/TlayerFile.h"
#include "project/Tlayers.h"
#include "storage/Tcolumns.h"
#include "storage/TreadDbf.h"
#include "ukdata/TprojectionBase.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <unordered_map>

namespace qv {

using namespace plat::ui;

namespace {

using r_navigate_detail::gp;

// A number in the user's format; false when the text is not one.
bool readUser(const std::string& text, double& v) {
    double r = 0;
    const bool ok = os ? os->StrToDouble(text, r) : Tos::StrToDoubleUK(text, r);
    // Infinite and not-a-number values are refused too. v is written only on success, so the
    // caller's value survives a failed read.
    if (!ok || !std::isfinite(r))
        return false;
    v = r;
    return true;
}

// Whole units in the user's format.
std::string whole(double v) {
    return os ? os->DoubleToString(0, v) : Tos::DoubleToStringUK(0, v);
}

// The project's converter, or null.
TlatLongConverter* converter() {
    return projection ? projection->fLL.get() : nullptr;
}

// Without a projection this gives 0, the code the constructor takes as UK, so the grid reference
// box also appears when no projection is set.
int32_t projCodeNow() {
    return projection ? projection->projType() : 0;
}

// Falls back to 27700, the British National Grid, in step with the UK fallback of projCodeNow.
int32_t epsgNow() {
    return projection ? projection->epsgCode() : 27700;
}

// The width and height of a face, in logical pixels.
TPoint faceSize(int32_t option, bool uk) {
    // These heights must agree with the offsets in layout. The UK form of face 2 is 24 taller for
    // the grid reference row: its marker box then ends at 160 and the buttons start at 194 - 24 =
    // 170. The default 60 fits one field ending at 28 above buttons starting at 36.
    switch (option) {
    case 2:
        return {300, uk ? 194 : 170};
    case 3:
        return {600, 428};
    case 6:
        return {450, 400};
    case 8:
        return {300, 428};
    case 9:
        return {450, 80};
    default:
        return {300, 60};
    }
}

} // namespace

// Builds the controls of one face. The size is set before any control is placed because layout
// works from width and height, and both buttons are made for every face because layout positions
// them without a null test.
TgazDlg::TgazDlg(int32_t x, int32_t y, Tview* view, int32_t aoption)
    : TqvForm(nullptr), option(aoption), cx(x), cy(y), view_(view) {
    setVisible(false);
    setPosition(TPosition::poDesigned);
    setBorderStyle(TFormBorderStyle::bsNone);
    setFormStyle(TFormStyle::fsStayOnTop);
    setColor(dlgColour);
    isUK = projCodeNow() == 0;
    const TPoint size = faceSize(option, isUK);
    // The position is used as given, while the face size is in logical pixels and goes through gp.
    setBounds(cx, cy, gp(size.x), gp(size.y));

    auto button = [this](const std::string& caption, plat::TNotifyEvent click) {
        auto* b = new TQVbutton(this);
        b->setParent(this);
        b->setCaption(caption);
        b->onClick = click;
        return b;
    };
    okBut = button("OK", {this, &TgazDlg::doOk});
    cancelBut = button(word("general", "Cancel"), {this, &TgazDlg::doCancel});
    auto tedit = [this]() {
        auto* e = new Tedit(this);
        e->setParent(this);
        return e;
    };
    // The caption doubles as the lookup term for word, and the boxes share one handler, which
    // tells them apart by sender.
    auto check = [this](const std::string& caption) {
        auto* b = new TcheckBox(this);
        b->setParent(this);
        b->setCaption(word("navigate", caption));
        b->onClick = {this, &TgazDlg::doCheck};
        return b;
    };

    switch (option) {
    case 1:
        edit = new TeditPlus(this);
        edit->setParent(this);
        break;
    case 5:
        colBox = new TcomboBox(this);
        colBox->setParent(this);
        colBox->onChange = {this, &TgazDlg::doColChange};
        break;
    case 2: {
        xedit = tedit();
        yedit = tedit();
        const double vx = view ? view->centrex : 0;
        const double vy = view ? view->centrey : 0;
        xedit->settext(whole(vx));
        yedit->settext(whole(vy));
        xedit->onChange = {this, &TgazDlg::doXY};
        yedit->onChange = {this, &TgazDlg::doXY};
        // NGedit is made for the UK projection code alone, so the code that lays out, updates or
        // labels it has to allow for null.
        if (isUK) {
            NGedit = tedit();
            NGedit->settext(Tunits::OrdnanceSurveyStr(vx, vy, 81));
            NGedit->onChange = {this, &TgazDlg::doNG};
        }
        auto pick = [this](bool ns) {
            auto* p = new TPickLatLong(this);
            p->setParent(this);
            p->fNS = ns;
            p->onChange = {this, &TgazDlg::doLatLong};
            p->onResult = {this, &TgazDlg::doLatLong};
            return p;
        };
        latEdit = pick(true);
        longEdit = pick(false);
        lat = 55;
        lon = 0;
        double la = 0, lo = 0;
        TlatLongConverter* ll = converter();
        try {
            // getLL fills longitude first and latitude second. The pair is taken over only when
            // both are finite, so the default 55, 0 is never half replaced.
            if (ll && ll->getLL(lo, la, vx, vy) && std::isfinite(la) && std::isfinite(lo)) {
                lat = la;
                lon = lo;
            }
        } catch (const std::exception&) {
            // A centre outside the projection's domain keeps the default place.
        }
        latEdit->setangle(lat);
        longEdit->setangle(lon);
        markerBox = check("Place marker on go to");
        break;
    }
    case 7:
        xedit = tedit();
        xedit->settext(whole(view ? view->scale() : 0));
        break;
    case 9:
        xedit = tedit();
        markerBox = check("Place marker on go to");
        break;
    case 3:
        listBox = new TlistBox(this);
        listBox->setParent(this);
        // Several fields may be chosen together; their values are joined into one key per object
        // in RefreshSearch.
        listBox->setMultiSelect(true);
        listBox->onClick = {this, &TgazDlg::doFieldClick};
        filterEdit = tedit();
        filterEdit->onChange = {this, &TgazDlg::doFilterChange};
        selBox = check("Select object or objects on go to");
        markerBox = check("Place marker or markers on go to");
        [[fallthrough]];
    case 8:
        listBox2 = new TlistBox(this);
        listBox2->setParent(this);
        listBox2->onDrawItem = {this, &TgazDlg::doDrawResult};
        listBox2->onClick = {this, &TgazDlg::doResultClick};
        // Face 8 has no field list to choose from, so its filter is fixed to the caption (-10) and
        // doFillFields starts the search at once.
        if (option == 8)
            filter = {-10};
        break;
    case 6:
        listBox = new TlistBox(this);
        listBox->setParent(this);
        listBox->onClick = {this, &TgazDlg::doListClick};
        break;
    default:
        break;
    }
    // Comes last because layout uses the controls of the chosen face without testing most of them
    // for null.
    layout();
}

// Defined here, where TgobArray is a complete type, as the unique pointer ownResults_ needs in
// order to delete it.
TgazDlg::~TgazDlg() = default;

// Places everything from the form's current size, with the buttons measured from the bottom right
// corner. It must handle the same option numbers as the constructor, since a control belonging to
// another face does not exist.
void TgazDlg::layout() {
    const int32_t w = width();
    const int32_t h = height();
    const bool listFace = option == 3 || option == 6 || option == 8;
    const int32_t bw = std::max(okBut->width(), gp(60));
    const int32_t by = h - gp(24);
    okBut->setBounds(w - gp(4) - bw, by, bw, gp(20));
    const int32_t cw = std::max(cancelBut->width(), gp(60));
    if (listFace) {
        // Choosing a row accepts: Cancel takes OK's place, and OK is not shown.
        okBut->setVisible(false);
        cancelBut->setBounds(w - gp(4) - cw, by, cw, gp(20));
    } else {
        cancelBut->setBounds(okBut->left() - gp(2) - cw, by, cw, gp(20));
    }
    // Takes left and top in logical pixels and stretches the control to 4 logical pixels short of
    // the right edge.
    auto field = [&](TControl* c, int32_t left, int32_t top) {
        c->setBounds(gp(left), gp(top), w - gp(4) - gp(left), gp(20));
    };
    switch (option) {
    case 1:
        field(edit, 80, 8);
        break;
    case 5:
        field(colBox, 120, 8);
        break;
    case 2: {
        field(xedit, 150, 8);
        field(yedit, 150, 36);
        // Running top of the rows below y. With the grid reference the rows fall at 60, 88, 112
        // and 140; without it latitude, longitude and the marker box fall at 64, 88 and 116. A
        // change here needs a matching height in faceSize.
        int32_t top = 36;
        if (NGedit) {
            top += 24;
            field(NGedit, 150, top);
        }
        top += 28;
        latEdit->setbounds(gp(150), gp(top), w - gp(4) - gp(150), gp(20));
        top += 24;
        longEdit->setbounds(gp(150), gp(top), w - gp(4) - gp(150), gp(20));
        top += 28;
        markerBox->setBounds(gp(150), gp(top), w - gp(4) - gp(150), gp(20));
        break;
    }
    case 7:
        field(xedit, 150, 8);
        break;
    case 9:
        field(xedit, 150, 8);
        markerBox->setBounds(gp(150), gp(36), w - gp(4) - gp(150), gp(20));
        break;
    case 3: {
        // The top margin of 22 leaves room for the heading that paint draws above the list.
        listBox->setBounds(gp(4), gp(22), gp(200), h - gp(56) - gp(22));
        // Already in device pixels, so only the constants added to it go through gp. In logical
        // pixels right is 204: the filter box starts at 364, leaving space for its label, and the
        // results start at 212.
        const int32_t right = listBox->left() + listBox->width();
        filterEdit->setBounds(right + gp(160), gp(22), w - gp(4) - right - gp(160), gp(20));
        listBox2->setBounds(right + gp(8), gp(46), w - gp(4) - right - gp(8), h - gp(56) - gp(46));
        selBox->setBounds(listBox2->left(), h - gp(52), gp(300), gp(18));
        markerBox->setBounds(listBox2->left(), h - gp(52) + gp(18), gp(300), gp(18));
        break;
    }
    case 8:
        listBox2->setBounds(gp(4), gp(22), w - gp(8), h - gp(56) - gp(22));
        break;
    case 6:
        // The inset of one pixel keeps the list off the border line drawn by paint.
        listBox->setBounds(1, 1, w - 2, h - 1 - gp(28));
        break;
    default:
        break;
    }
}

// Moves the form so that its bottom edge lies 18 logical pixels below cy, which makes it extend
// upwards. With no scaling, a form 60 high gets top cy - 42. Passing false does nothing and does
// not move a raised form back.
void TgazDlg::setAbove(bool value) {
    if (!value)
        return;
    fabove = true;
    setTop(cy + gp(18) - height());
}

// Fills the list from gazetteer lines, on faces that have one. An item shows the text before the
// first "=" and carries the line's index as its id: "Leeds=430000.00,433000.00,5000" shows
// "Leeds". A line without "=" is shown whole, as substr then runs to the end.
void TgazDlg::setList(const std::vector<std::string>& lines) {
    if (!listBox)
        return;
    listBox->items().beginUpdate();
    listBox->clear();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& s = lines[i];
        listBox->add(s.substr(0, s.find('=')), static_cast<int32_t>(i));
    }
    listBox->items().endUpdate();
}

// Stores the file name and, on the face with the column box, offers the fields a location can be
// named from. The ids are those importGaz takes as nameField: -10, -4, or a column number from 0.
// A box that already has items is not filled again.
void TgazDlg::setcap(const std::string& fileName) {
    fcaption = fileName;
    if (!colBox || fcaption.empty() || colBox->items().count() > 0)
        return;
    colBox->add(word("general", "default caption"), -10);
    colBox->add(word("general", "id"), -4);
    const int32_t type = os ? os->getFileType(fcaption) : 0;
    if (type == 1) {
        TreadDraIni ini;
        ini.setname(fcaption);
        if (ini.fcolumns)
            for (int32_t i = 0; i < ini.fcolumns->count(); ++i)
                colBox->add(ini.fcolumns->getName(i), i);
    } else if (type == 6) {
        TreadDbf dbf;
        try {
            // The attribute columns of a shapefile are in the .dbf file of the same base name. If
            // reading it throws, the error is logged and the caption and id entries remain usable.
            dbf.setfname(std::filesystem::path(fcaption).replace_extension("dbf").string());
            for (int32_t i = 0; i < dbf.getcols(); ++i)
                colBox->add(dbf.ColumnName(i), i);
        } catch (const std::exception& e) {
            r_base::log("name fields of " + fcaption + ": " + e.what());
        }
    }
    // Selecting the first entry and reading its id here gives resultid a value even if the user
    // accepts without touching the box.
    colBox->setIndex(0);
    resultid = colBox->getselId();
}

// Search in one array. Clearing layers and liveG is what selects this mode: walk, doFillFields and
// RefreshSearch test those two pointers, and field ids are then the array's own column numbers.
void TgazDlg::initSearch(TgobArray* source) {
    g = source;
    layers = nullptr;
    liveG = nullptr;
    // The list is filled from a delayed call, after this method has returned. Without os nothing
    // is scheduled and the list stays empty.
    if (os)
        (void)os->delay(20, {this, &TgazDlg::doFillFields}, this);
}

// Search over the live array and the searchable layers together. Sources may number their columns
// differently, so the names are merged into columnList and a field id is an index into that list,
// not a column number.
void TgazDlg::initSearch(Tlayers* allLayers, TgobArray* live) {
    g = nullptr;
    layers = allLayers;
    liveG = live;
    columnList.clear();
    std::unordered_map<std::string, bool> seen;
    auto addColumns = [&](TgobArray* src) {
        if (!src || !src->hasColumns())
            return;
        Tcolumns& cols = src->getColumns();
        for (int32_t i = 0; i < cols.count(); ++i) {
            const std::string colName = cols.getName(i);
            // emplace reports true only for a name not met before, letter case aside. "Name" in
            // one source and "NAME" in the next give one entry, spelt "Name".
            if (seen.emplace(plat::asciiLower(colName), true).second)
                columnList.push_back(colName);
        }
    };
    addColumns(liveG);
    if (layers)
        for (int32_t i = 0; i < layers->getcount(); ++i) {
            Tlayer* l = layers->getLayer(i);
            // The same test as in walk, so columns are collected from the layers whose objects are
            // searched.
            if (l && Tlayers::isSearchable(*l) && !l->a.empty())
                addColumns(l->a[0]->getg());
        }
    if (os)
        (void)os->delay(20, {this, &TgazDlg::doFillFields}, this);
}

// Fills the field list, or on face 8 runs the search directly. Negative ids stand for built-in
// properties read by fieldText, and ids from 0 for data columns, so the two ranges cannot clash.
void TgazDlg::doFillFields(plat::TObject*) {
    if (option == 8) {
        RefreshSearch();
        return;
    }
    if (!listBox)
        return;
    listBox->items().beginUpdate();
    listBox->clear();
    listBox->add(word("data", "default caption"), -10);
    listBox->add(word("data", "id"), -4);
    listBox->add(word("data", "style number"), -2);
    listBox->add(word("data", "object type"), -3);
    const std::string prefix = word("data", "data") + ": ";
    // The id is an index into columnList here, but a column number in the branch below;
    // RefreshSearch makes the same distinction when it resolves columns.
    if (layers || liveG) {
        for (std::size_t i = 0; i < columnList.size(); ++i)
            listBox->add(prefix + columnList[i], static_cast<int32_t>(i));
    } else if (g && g->hasColumns()) {
        Tcolumns& cols = g->getColumns();
        for (int32_t i = 0; i < cols.count(); ++i)
            listBox->add(prefix + cols.getName(i), i);
    }
    listBox->items().endUpdate();
    if (selBox)
        selBox->setchecked(selOnGoTo);
    if (markerBox)
        markerBox->setchecked(asMarkers);
}

// Visits the objects in a fixed order, either those of g alone or those of the live array followed
// by the first file of each searchable layer. The numbering runs on across sources: 3 live objects
// get 0 to 2 and the next source starts at 3. An empty slot is not visited but still uses up its
// number. Row indices rely on this order, so changing it affects both searching and fetching
// results.
template <class F> void TgazDlg::walk(F&& visit) {
    int32_t index = 0;
    auto source = [&](TgobArray* src) {
        if (!src)
            return;
        for (int32_t i = 0; i < src->getcount(); ++i, ++index)
            if (Tgob* ob = src->getItem(i))
                visit(*src, *ob, index);
    };
    if (!layers && !liveG) {
        source(g);
        return;
    }
    source(liveG);
    if (layers)
        for (int32_t i = 0; i < layers->getcount(); ++i) {
            Tlayer* l = layers->getLayer(i);
            if (l && Tlayers::isSearchable(*l) && !l->a.empty())
                source(l->a[0]->getg());
        }
}

// The negative field ids read built-in properties and ignore column. Other ids use the column the
// caller resolved for this source; -1, or a column above 999, gives an empty text.
std::string TgazDlg::fieldText(Tgob& ob, int32_t field, int32_t column) const {
    switch (field) {
    case -10:
        return ob.caption();
    case -4:
        return ob.getid();
    case -3:
        return r_Dra::ObTypeStr(ob.obType());
    case -2:
        return std::to_string(ob.styleNumber);
    default:
        return column >= 0 && column <= 999 ? ob.getcol(column) : std::string();
    }
}

// Rebuilds the result rows from scratch. Old rows are dropped before the early return, so
// deselecting the last field empties the list. Objects with equal keys, letter case aside, share
// one row that collects their indices.
void TgazDlg::RefreshSearch() {
    r_base::log("refresh search");
    rows_.clear();
    if (listBox2)
        listBox2->clear();
    if (filter.empty() || !listBox2)
        return;
    const std::string text = filterEdit ? filterEdit->gettext() : std::string();
    const bool byName = layers || liveG;
    // Maps a lower-case key to its row's position in rows_. The positions hold only until the sort
    // below, after which the map is not used.
    std::unordered_map<std::string, std::size_t> at;
    // The column of each chosen field in the source being walked: over all layers a field is
    // matched to each source's own column by name (letter case aside); a source without it
    // gives no value.
    TgobArray* current = nullptr;
    std::vector<int32_t> columns(filter.size(), -1);
    walk([&](TgobArray& src, Tgob& ob, int32_t index) {
        // walk finishes one source before the next, so column names are looked up once per source
        // and not for every object.
        if (&src != current) {
            current = &src;
            for (std::size_t k = 0; k < filter.size(); ++k) {
                const int32_t f = filter[k];
                columns[k] = f;
                if (f >= 0 && byName) {
                    const auto fi = static_cast<std::size_t>(f);
                    columns[k] = fi < columnList.size() && src.hasColumns()
                                     ? src.getColumns().indexOf(columnList[fi])
                                     : -1;
                }
            }
        }
        // The key is the chosen values joined by commas, for example "Mill,42" for caption and id.
        // A missing value still leaves its comma, giving ",42".
        std::string key;
        for (std::size_t k = 0; k < filter.size(); ++k) {
            if (k > 0)
                key += ",";
            key += fieldText(ob, filter[k], columns[k]);
        }
        // The filter text is matched against the whole joined key, so it may span a comma. Unlike
        // the grouping below, this match respects letter case.
        if (!text.empty() && key.find(text) == std::string::npos)
            return;
        // rows_.size() is read before the new row is pushed, so it is that row's position. "Mill"
        // followed by "MILL" gives one row with two indices, shown in the first spelling.
        const auto [it, added] = at.emplace(plat::asciiLower(key), rows_.size());
        if (added)
            rows_.push_back({key, {}});
        rows_[it->second].rec.indices.push_back(index);
    });
    std::stable_sort(rows_.begin(), rows_.end(), [](const Trow& a, const Trow& b) {
        return plat::compareTextAscii(a.key, b.key) < 0;
    });
    // The item ids are given after sorting, so that an id taken from the list leads straight to
    // its row in rows_.
    listBox2->items().beginUpdate();
    for (std::size_t i = 0; i < rows_.size(); ++i)
        listBox2->add(rows_[i].key, static_cast<int32_t>(i));
    listBox2->items().endUpdate();
}

std::string TgazDlg::resultKey(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(rows_.size())
               ? rows_[static_cast<std::size_t>(row)].key
               : std::string();
}

// Null for a row outside the range. The pointer refers into rows_, so it must not be kept across a
// RefreshSearch.
const TsearchRec* TgazDlg::resultRec(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(rows_.size())
               ? &rows_[static_cast<std::size_t>(row)].rec
               : nullptr;
}

// Collects the objects of one row into results, with their joint bounds in x1 to y2, and closes
// the dialog. The rows hold only numbers, so the sources are walked again to find the objects.
void TgazDlg::getsearchresult(int32_t row) {
    const TsearchRec* rec = resultRec(row);
    gotoRec.reset();
    // An array already set in results is used and emptied; otherwise the form makes its own, which
    // it owns and reuses on later calls.
    if (!results) {
        ownResults_ = std::make_unique<TgobArray>();
        results = ownResults_.get();
    }
    // Emptied before the row is checked, so an invalid row leaves no earlier objects behind.
    results->clear();
    if (!rec) {
        setModalResult(mrCancel);
        return;
    }
    const bool allLayers = layers || liveG;
    // gotoRec is made only for a search in one array, and only when at least one box is ticked;
    // otherwise it stays null. Its indices then count within g alone, whereas over several layers
    // they run across arrays.
    if (selBox && (selBox->checked() || (markerBox && markerBox->checked())) && !allLayers) {
        gotoRec = std::make_unique<TsearchRec>();
        gotoRec->indices = rec->indices;
        gotoRec->asSelect = selBox->checked();
    }
    if (gotoRec && markerBox)
        gotoRec->asMarkers = markerBox->checked();
    // The row's indices ascend, as the walk numbers the objects.
    std::size_t next = 0;
    bool first = true;
    walk([&](TgobArray&, Tgob& ob, int32_t index) {
        // Both sequences ascend, so one pass is enough. With indices 2 and 5, objects 0 and 1 are
        // passed over, 2 is taken, next moves on to 5 at object 3, and 5 is taken.
        while (next < rec->indices.size() && rec->indices[next] < index)
            ++next;
        if (next >= rec->indices.size() || rec->indices[next] != index)
            return;
        results->addKeeping(&ob);
        const double bx1 = ob.x1, by1 = ob.y1, bx2 = ob.x2, by2 = ob.y2;
        // The first object sets the bounds. Starting from stored values instead would mix an
        // earlier result into the box.
        if (first) {
            x1 = bx1;
            y1 = by1;
            x2 = bx2;
            y2 = by2;
            first = false;
        } else {
            x1 = std::min(x1, bx1);
            y1 = std::min(y1, by1);
            x2 = std::max(x2, bx2);
            y2 = std::max(y2, by2);
        }
    });
    // When no object was found under the row's numbers the dialog ends as cancelled, so mrOk
    // implies a non-empty results.
    if (results->getcount() > 0) {
        results->updateBounds();
        setModalResult(mrOk);
    } else {
        setModalResult(mrCancel);
    }
}

// The filter follows the order of the list, not the order of clicking, and that order decides how
// the key is joined and sorted.
void TgazDlg::doFieldClick(plat::TObject*) {
    filter.clear();
    for (int32_t i = 0; i < listBox->count(); ++i)
        if (listBox->selected(i))
            filter.push_back(listBox->getID(i));
    RefreshSearch();
}

void TgazDlg::doFilterChange(plat::TObject*) {
    RefreshSearch();
}

void TgazDlg::doResultClick(plat::TObject*) {
    const int32_t i = listBox2->itemIndex();
    if (i >= 0)
        getsearchresult(listBox2->getID(i));
}

// resultid is a position in the list here, while doColChange stores a field id, which may be
// negative, in the same field.
void TgazDlg::doListClick(plat::TObject*) {
    const int32_t i = listBox->itemIndex();
    if (i < 0)
        return;
    resultid = i;
    setModalResult(mrOk);
}

void TgazDlg::doColChange(plat::TObject*) {
    resultid = colBox->getselId();
}

void TgazDlg::doCheck(plat::TObject* sender) {
    if (sender == selBox)
        selOnGoTo = selBox->checked();
    else if (sender == markerBox)
        asMarkers = markerBox->checked();
}

// Carries a projected position over to the latitude and longitude boxes. A position that is
// invalid or cannot be converted leaves both boxes and lat and lon as they were, because the
// results go into locals first. It uses the boxes without a null test, so it is for face 2 alone.
void TgazDlg::setLatLong(double x, double y) {
    TlatLongConverter* ll = converter();
    if (!ll || !validXY(*ll, projCodeNow(), epsgNow(), x, y))
        return;
    double lo = 0, la = 0;
    try {
        if (!ll->getLL(lo, la, x, y))
            return;
    } catch (const std::exception&) {
        return;
    }
    lat = la;
    lon = lo;
    latEdit->setangle(lat);
    longEdit->setangle(lon);
}

// Until both texts are numbers nothing else changes. The grid reference is then updated even if
// the position has no valid latitude and longitude. The boxes being typed in are not rewritten.
void TgazDlg::doXY(plat::TObject*) {
    double x = 0, y = 0;
    if (!readUser(xedit->gettext(), x) || !readUser(yedit->gettext(), y))
        return;
    if (NGedit)
        NGedit->settext(Tunits::OrdnanceSurveyStr(x, y, 81));
    setLatLong(x, y);
}

// The reverse of doXY: an unreadable reference changes nothing, and the reference text itself is
// left as the user typed it.
void TgazDlg::doNG(plat::TObject*) {
    double x = 0, y = 0;
    if (!Tunits::OrdnanceSurveyToXY(NGedit->gettext(), x, y))
        return;
    xedit->settext(whole(x));
    yedit->settext(whole(y));
    setLatLong(x, y);
}

// Validity is checked before converting, and lat, lon and the other boxes change only once getXY
// has succeeded. The x and y boxes show whole units, but the grid reference is made from the
// unrounded values.
void TgazDlg::doLatLong(plat::TObject*) {
    const double la = latEdit->fdecdegrees;
    const double lo = longEdit->fdecdegrees;
    TlatLongConverter* ll = converter();
    if (!ll || !validLL(*ll, projCodeNow(), epsgNow(), lo, la))
        return;
    double x = 0, y = 0;
    if (!ll->getXY(lo, la, x, y))
        return;
    lat = la;
    lon = lo;
    xedit->settext(whole(x));
    yedit->settext(whole(y));
    // settext raises no change: the grid reference follows here.
    if (NGedit)
        NGedit->settext(Tunits::OrdnanceSurveyStr(x, y, 81));
}

void TgazDlg::doOk(plat::TObject*) {
    setModalResult(mrOk);
}

void TgazDlg::wndProc(TMessage& message) {
    if (message.msg != CM_DIALOGKEY) {
        TqvForm::wndProc(message);
        return;
    }
    // The base class goes first, so a key it has already handled, shown by a result other than 0,
    // does not also close the dialog. Keys are acted on only while the form is modal.
    TqvForm::wndProc(message);
    if (message.result != 0 || !modal())
        return;
    // Enter is ignored on the list faces, where a row must be chosen and OK is hidden. Escape
    // cancels on every face.
    const bool listFace = option == 3 || option == 6 || option == 8;
    if (message.wParam == VK_RETURN && !listFace) {
        // What is typed in the coordinate boxes counts before the dialog closes.
        for (Tedit* e : {xedit, yedit, NGedit})
            if (e)
                e->flushChange();
        doOk(this);
        message.result = 1;
    } else if (message.wParam == VK_ESCAPE) {
        doCancel(this);
        message.result = 1;
    }
}

void TgazDlg::doCancel(plat::TObject*) {
    setModalResult(mrCancel);
}

// Draws one result row: a white ground, a dotted line along the bottom, the key, and a red count
// at the right when the row stands for several objects, such as "3 objects". The brush is cleared
// before the text so that it does not paint over the ground.
void TgazDlg::doDrawResult(TWinControl*, int32_t index, TRect rect, TOwnerDrawState) {
    plat::gfx::Canvas& c = listBox2->canvas();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(0xFFFFFF);
    c.fillRect(rect);
    c.pen().setStyle(plat::gfx::TPenStyle::psDot);
    c.pen().setColor(plat::gfx::RGB(220, 220, 220));
    c.pen().setWidth(1);
    c.moveTo(rect.left, rect.bottom - 1);
    c.lineTo(rect.right, rect.bottom - 1);
    c.pen().setStyle(plat::gfx::TPenStyle::psSolid);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setColor(0);
    // index is the position in the list; the id stored there is the row number that resultKey and
    // resultRec expect.
    const int32_t row = listBox2->getID(index);
    const std::string key = resultKey(row);
    c.textOut(rect.left + gp(4), rect.top + (rect.height() - c.textHeight("Wg")) / 2, key);
    const TsearchRec* rec = resultRec(row);
    if (rec && rec->indices.size() > 1) {
        const std::string n = std::to_string(rec->indices.size()) + " objects";
        c.font().setColor(plat::gfx::RGB(255, 0, 0));
        c.textOut(rect.right - gp(4) - c.textWidth(n),
                  rect.top + (rect.height() - c.textHeight(n)) / 2, n);
    }
}

// Draws the frame and the labels. The labels are plain text placed from the bounds of their
// controls, so they follow whatever layout sets. Faces 6 and 8 get the frame alone.
void TgazDlg::paint() {
    TqvForm::paint();
    plat::gfx::Canvas& c = canvas();
    const TRect r = clientRect();
    c.brush().setStyle(plat::gfx::TBrushStyle::bsSolid);
    c.brush().setColor(dlgColour);
    c.pen().setColor(plat::gfx::RGB(0, 0, 255));
    c.pen().setWidth(1);
    c.rectangle(r);
    c.brush().setStyle(plat::gfx::TBrushStyle::bsClear);
    c.font().setName(os ? os->fontname() : std::string("Open Sans"));
    c.font().setSize(os ? os->fontsize() : 8);
    c.font().setStyle(0);
    c.font().setColor(0);
    // Ends the label 6 logical pixels before the control and centres it on the control's height. A
    // null control is skipped, which covers the grid reference box outside the UK case.
    auto leftOf = [&](const TControl* ctl, const std::string& group, const std::string& term) {
        if (!ctl)
            return;
        const std::string s = word(group, term);
        c.textOut(ctl->left() - c.textWidth(s) - gp(6),
                  ctl->top() + (ctl->height() - c.textHeight(s)) / 2, s);
    };
    // Puts a heading just over a list, in the margin that layout keeps free by starting the lists
    // of face 3 lower down.
    auto above = [&](const TControl* ctl, const std::string& group, const std::string& term) {
        if (!ctl)
            return;
        const std::string s = word(group, term);
        c.textOut(ctl->left(), ctl->top() - c.textHeight(s) - gp(2), s);
    };
    switch (option) {
    case 1:
        leftOf(edit, "general", "name");
        break;
    case 5:
        leftOf(colBox, "general", "choose name field");
        break;
    case 2:
        leftOf(xedit, "general", "centre X");
        leftOf(yedit, "general", "centre Y");
        leftOf(NGedit, "general", "centre OS grid ref");
        leftOf(latEdit, "general", "latitude");
        leftOf(longEdit, "general", "longitude");
        break;
    case 7:
        leftOf(xedit, "general", "new scale");
        break;
    case 9:
        leftOf(xedit, "general", "3 words");
        break;
    case 3:
        above(listBox, "navigate", "choose one or more fields");
        above(listBox2, "navigate", "choose one result");
        leftOf(filterEdit, "navigate", "filter");
        break;
    default:
        break;
    }
}

} // namespace qv
