#pragma once

#include "foundation/TQVcontrol.h"

#include <cstdint>
#include <memory>

namespace qv {

class TcanvasBitmap;
class TdotPage;
class Tedit;
class TeditPlus;
class Tgob;
class TlabelPage;
class TmicroArray;
class TmicroLibraryItem;
class TmicroNum;
class TmicroStyle;
class TpolyPage;
class TsimpleLinePage;
class TstyleNamePage;
class TstylePropertyPage;
class TsymbolPage;
class Ttab;
class Ttabs;

// The editor of one style: the property list of one style set entry, of several entries at once
// or of one map object, on tabs chosen by the object type (fill, hatch, fill symbols, dots,
// line or border, point, line symbols, edges, label, text and, for style sets, attributes).
// Pages are made on the first choice of their tab, kept, and bound to every later source of
// their type; every change reaches the host through onchange.
class TmicroStyleEdit : public TQVcontrol {
public:
    QV_CLASS_NAMES(TmicroStyleEdit, "r_styleEdit2")

    // `asStyleSet` adds the name and number edits and the "Attributes" page. The style's set and
    // symbols serve every page (not owned).
    TmicroStyleEdit(plat::ui::TComponent* aowner, bool asStyleSet, TmicroStyle* style);
    ~TmicroStyleEdit() override;
    TmicroStyleEdit(const TmicroStyleEdit&) = delete;
    TmicroStyleEdit& operator=(const TmicroStyleEdit&) = delete;

    const bool asStyleSet;
    TmicroStyle* ms = nullptr;
    // The source: exactly one of these, or none (not owned).
    TmicroLibraryItem* mli = nullptr;
    TmicroArray* microArray = nullptr;
    Tgob* gob = nullptr;
    // The object type the tabs are set for (0 before the first binding).
    int32_t obType = 0;
    // The preview background read from "previewBack.bmp" beside the program, or none.
    std::unique_ptr<TcanvasBitmap> previewbm;
    // The style number book of the style set (set by the host; not owned).
    TmicroNum* microNum = nullptr;

    Ttabs* tabs = nullptr;
    Ttab* fillT = nullptr;
    Ttab* hatchT = nullptr;
    Ttab* fillSymbolT = nullptr;
    Ttab* dotsT = nullptr;
    Ttab* lineT = nullptr;
    Ttab* pointT = nullptr;
    Ttab* lineSymbolT = nullptr;
    Ttab* edgesT = nullptr;
    Ttab* labelT = nullptr;
    Ttab* textT = nullptr;
    Ttab* attributesT = nullptr;
    // The sub-tab strips, made on the first choice of their parent tab.
    Ttabs* hatchTabs = nullptr;
    Ttabs* fillSymbolTabs = nullptr;
    Ttabs* lineSymbolTabs = nullptr;
    Ttabs* edgeTabs = nullptr;

    TpolyPage* polyPage = nullptr;
    TdotPage* dotPage = nullptr;
    TsimpleLinePage* linePage = nullptr;
    TsimpleLinePage* hatchPage = nullptr;
    TsimpleLinePage* hatch2Page = nullptr;
    TsimpleLinePage* centrePage = nullptr;
    TsimpleLinePage* rightPage = nullptr;
    TsimpleLinePage* leftPage = nullptr;
    TsymbolPage* pointPage = nullptr;
    TsymbolPage* lineSymbolPage = nullptr;
    TsymbolPage* lineSymbol2Page = nullptr;
    TsymbolPage* fillSymbolPage = nullptr;
    TsymbolPage* fillSymbol2Page = nullptr;
    TlabelPage* labelPage = nullptr;
    TlabelPage* textPage = nullptr;

    // With asStyleSet: the attributes page (its entry array is the editor's) and the edits.
    TstyleNamePage* namePage = nullptr;
    TeditPlus* nameEdit = nullptr;
    Tedit* numEdit = nullptr;

    // Raised on every property change (sender a page or the editor).
    plat::TNotifyEvent onchange;
    // Raised when names, style numbers or attributes change (sender the name page).
    plat::TNotifyEvent onNameChange;

    void setmli(TmicroLibraryItem* entry);
    void setMa(TmicroArray* entries);
    void setgob(Tgob* object);
    // Unbinds every page and forgets the source: called before the bound entries are freed or
    // leave their style set.
    void letGo();
    [[nodiscard]] int32_t getvalue(int32_t code) const;
    void doUnitsChanged(plat::TObject* sender);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    void setObType(int32_t type);
    void enableFillTabs(int32_t fillType);
    // Binds a page to the current source.
    void bind(TstylePropertyPage& page);
    void rebindPages();
    // Makes the page of a tab on its first choice; answers it.
    TstylePropertyPage* pageOf(Ttab* tab);
    Ttabs* makeSubTabs(Ttab* parent, std::initializer_list<const char*> names);
    void previewFor(TstylePropertyPage& page, Ttab* tab);
    void tabEnabled(Ttab* tab, bool on);
    [[nodiscard]] bool oneEntry() const { return mli != nullptr; }
    Ttab* hatch1T_ = nullptr;
    Ttab* hatch2T_ = nullptr;
    Ttab* fillSym1T_ = nullptr;
    Ttab* fillSym2T_ = nullptr;
    Ttab* lineSym1T_ = nullptr;
    Ttab* lineSym2T_ = nullptr;
    Ttab* centreT_ = nullptr;
    Ttab* leftT_ = nullptr;
    Ttab* rightT_ = nullptr;
};

} // namespace qv
