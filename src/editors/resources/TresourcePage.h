#pragma once

#include "controls/TsidePage.h"

#include <cstdint>

namespace qv {

class TattPanel;
class TcolourPage;
class TcolourPanel;
class TcopyPanel;
class TgazPage;
class TgbPanel;
class TlegendPage;
class TlegendPanel;
class Tgazpanel;
class TmicroStyle;
class TmissingPanel;
class ToptionsPanel;
class TpickListPanel;
class TpicklistPage;
class TsideHeader;
class TsideItem;
class TstyleSetEdit;
class TstylesPage;
class TsymbolPanel;
class TsymbolUtils;
class TtemplatePage;
class TtemplatePanel;
class TtokenPage;
class TtokenPanel;

// The Resources tab: a side bar whose items edit what every new project starts from (the system
// style set, the colour list, the copyright text, the live-layer options and attribute fields)
// and host the pick-list, token and gazetteer editors. Each item's panel, and its page where it
// has one, is made at the item's first opening and kept until the page is freed.
class TresourcePage : public TsidePage {
public:
    QV_CLASS_NAMES(TresourcePage, "r_resourceEdit")

    // Item codes of the side bar.
    static constexpr int32_t codeStyles = 1;
    static constexpr int32_t codeLegends = 3;
    static constexpr int32_t codeSymbols = 4;
    static constexpr int32_t codeColours = 5;
    static constexpr int32_t codeCopyright = 6;
    static constexpr int32_t codeAttributes = 7;
    static constexpr int32_t codeLiveOptions = 8;
    static constexpr int32_t codePickLists = 21;
    static constexpr int32_t codeTemplates = 31;
    static constexpr int32_t codeTokens = 41;
    static constexpr int32_t codeData = 51;
    static constexpr int32_t codeGazetteers = 61;
    static constexpr int32_t codeBasemaps = 91;

    // `styles` is the system style set (not owned). The UK basemap library item is added only
    // when the coordinate base has its UK flag.
    TresourcePage(plat::ui::TComponent* aowner, TmicroStyle* styles);
    ~TresourcePage() override;
    TresourcePage(const TresourcePage&) = delete;
    TresourcePage& operator=(const TresourcePage&) = delete;

    plat::TNotifyEvent fonCaption;
    TmicroStyle* ms = nullptr;
    TsideHeader* sh = nullptr;
    // The floating style-set editor of the Styles item; freed when any item closes.
    TstyleSetEdit* sse = nullptr;
    Tgazpanel* gazpanel = nullptr;
    TgazPage* gazPage = nullptr;
    TstylesPage* stylesPage = nullptr;
    TlegendPage* legendPage = nullptr;
    TlegendPanel* legendPanel = nullptr;
    TcolourPanel* colourPanel = nullptr;
    TcopyPanel* copyPanel = nullptr;
    ToptionsPanel* optPanel = nullptr;
    TattPanel* attPanel = nullptr;
    TcolourPage* colourPage = nullptr;
    TtokenPanel* tokenPanel = nullptr;
    TtokenPage* tokenpage = nullptr;
    TpickListPanel* pickpanel = nullptr;
    TpicklistPage* pickPage = nullptr;
    // The symbols item (code 4, which the bar does not list): its menu and utilities page.
    TsymbolPanel* symbolPanel = nullptr;
    TsymbolUtils* symbolPage = nullptr;
    // The page template designer: its side panel in template mode and its design view.
    TtemplatePanel* templatePanel = nullptr;
    TtemplatePage* templatepage = nullptr;
    // The attribute-table item (code 51, which the bar does not list) has a stand-in.
    TmissingPanel* dataControl = nullptr;
    TgbPanel* gbPanel = nullptr;

    void setOnCaption(plat::TNotifyEvent handler);
    // The page designer's legend box whose legend is to be edited; set before doCommand(3) and
    // forgotten when the control is freed.
    [[nodiscard]] TQVcontrol* legendControl() const { return fLegendControl; }
    void setLegendControl(TQVcontrol* control);
    // The main window calls these as the tab is entered and left; they act only while the
    // Legends item is the open one.
    void reenter();
    void leave();
    // 3 opens the Legends item for legendControl; other commands do nothing.
    void doCommand(int32_t command);
    void doNeedPanel(plat::TObject* item);
    void doNeedPage(plat::TObject* item);
    void doOpen(plat::TObject* item);
    void doClose(plat::TObject* item);
    // Frees the floating style-set editor, if one is open.
    void freeEditor();

protected:
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    TQVcontrol* fLegendControl = nullptr;

    void makeLegendPanel(TsideItem* item);
    [[nodiscard]] TmissingPanel* missing(const std::string& title, const std::string& what);
};

// The one Resources tab page; set by its constructor, cleared when it is freed.
extern TresourcePage* resourcePage;

} // namespace qv
