#pragma once

#include "foundation/TQVcontrol.h"
#include "foundation/r_types.h"
#include "platform/ui/ListBox.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace qv {

class TcanvasBitmap;
class TcheckBox;
class Tgob;
class Tlayer;
class Tview;
class TlistBox;
class TmicroLibrary;
class TmicroLibraryItem;
class TmicroSearch;
class TmicroStyle;
class TQVini;
class TsideItem;
class Tsidemenu;
class Tsidemenuitem;
class TstyleChoice;
class TstyleSetEdit;
class Ttab;
class Ttabs;

// The styles section of the side bar: the styles of one object type (polygon, line, point,
// text) of the style set the live layer draws with. A press on a row makes that style the
// current style of its type for new objects; a left click also switches the palette to the
// type's drawing tool; picking a drawing tool shows its type with its current style chosen.
// With the live layer in one-style mode the list holds only the type's one style, disabled.
//
// The current styles are the tool options file's [options] "polygon uid", "line uid", "point
// uid" and "text uid"; the filter switch is the settings file's [settings] "with search" ("yes"
// on, anything else off).
//
// A style dragged from the list onto a live object of its own type restyles the object, as the
// live layer takes its styles: its style number, or the style field of options 2 and 3. The map
// view's drag-over and drop events come to doDragOver and doDragDrop.
//
// Above the list stands a menu of style-set commands: edit the project's set, import a file as
// the project's set, export the set in use, change or edit the live layer's own set, create a
// new style. A right click on a row opens a style-set editor at that style: the project's editor
// (held by the map page, hidden when closed) or, when the live layer has a style file of its
// own, the live layer's editor (held here, its set written to the file when it closes).
//
// The map page reaches in through the hooks below; the panel never sees the palette itself.
class TsetPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TsetPanel, "r_setPanel")

    // The tool options file is not owned; none keeps an empty one of the panel's own.
    explicit TsetPanel(plat::ui::TComponent* aowner, TQVini* toolsini = nullptr);
    ~TsetPanel() override;
    TsetPanel(const TsetPanel&) = delete;
    TsetPanel& operator=(const TsetPanel&) = delete;

    bool withsearch = false;
    // The side-bar item hosting the panel; the selected tab takes its colour.
    TsideItem* item = nullptr;
    // The last press on a row, in list pixels.
    int32_t downx = 0;
    int32_t downy = 0;
    // The newest live object when a press came just after drawing it: a drop near the press
    // restyles it.
    Tgob* newGob = nullptr;
    // The live object under the pointer during a drag over the map; -1 none.
    int32_t hit = -1;
    int32_t obType = 6;
    TRect dragmliBox{};
    Ttabs* tabs = nullptr;
    Ttab* polyT = nullptr;
    Ttab* lineT = nullptr;
    Ttab* pointT = nullptr;
    Ttab* textT = nullptr;
    TlistBox* listBox = nullptr;
    TmicroSearch* search = nullptr;
    TcheckBox* withBox = nullptr;
    // The set listed (the live layer's set in force) and the style that draws its rows.
    TmicroLibrary* set = nullptr;
    TmicroStyle* ms = nullptr;
    TQVini* toolsIni = nullptr;
    TmicroLibraryItem* lastMli = nullptr;
    plat::TNotifyEvent onStylesChanged;
    // The entry held by a press or being dragged.
    TmicroLibraryItem* dragMli = nullptr;

    // The map page's side. The live layer (default: the open project's); the palette's tool and
    // its setTool; the palette's setStyle (the current style of the entry's type); whether a
    // new object was just drawn and its editor is open.
    std::function<Tlayer*()> liveLayer;
    std::function<int32_t()> paletteTool;
    std::function<void(int32_t tool)> onPaletteTool;
    std::function<void(TmicroLibraryItem* entry)> onSetStyle;
    std::function<bool()> withNewObject;
    // The map view's transform (pixels to world, snap distance); a restyled live object: take a
    // minor undo snapshot with the clue and redraw the live layer over the whole view; a plain
    // message (the program's message box unless set).
    std::function<Tview*()> mapView;
    std::function<void(const std::string& clue)> onMinorSnapshot;
    std::function<void()> onRedrawLive;
    std::function<void(const std::string& text)> onMessage;

    // ---- the menu of style-set commands and the style-set editors
    Tsidemenu* sidemenu = nullptr;
    // The live layer's style-set editor while it is open, and the layer whose file it edits.
    TstyleSetEdit* sse = nullptr;
    Tlayer* sseLayer = nullptr;
    // The control the editors are placed on and owned by (the map page); none: the panel's
    // parent.
    plat::ui::TWinControl* editorHost = nullptr;
    // The slot of the project style-set editor (the map page's); none: a slot of the panel's own.
    std::function<TstyleSetEdit*&()> projectEditorSlot;
    // The project's own style set, or none (default: the open project's).
    std::function<TmicroLibrary*()> projectSet;
    // Loads a file as the project's style set (default: the open project's).
    std::function<void(const std::string& file)> onLoadProjectStyles;
    // A file picker at a screen point: an open picker, or a save picker; empty when cancelled
    // (default: the program's pickers for style-set files).
    std::function<std::string(bool save, TPoint at)> onPick;
    // The drawing manager and the palette take the live layer's current style set; the
    // palette's option panel is refreshed; the whole map is redrawn.
    std::function<void()> onTakeLiveSet;
    std::function<void()> onPaletteOptions;
    std::function<void()> onRefreshMap;
    // The configuration folder holding the system style set "styles.ini" (default: the
    // program's).
    std::string configFolder;

    // The menu items' enabled states and texts.
    void updateMenu();
    // No sender: opens the live layer's editor; with a sender: writes its set to the style file
    // and closes it.
    void doEdit(plat::TObject* sender);
    // A style set was edited: the project has unsaved changes.
    void doChanged(plat::TObject* sender);
    void doRefreshMap(plat::TObject* sender);
    // "file not found" with the name; nothing for an empty name.
    void notFound(const std::string& file);
    // The project's set (none when the project has none of its own) and the set the live layer
    // draws with (its own, else the project's, else the system's).
    [[nodiscard]] TmicroLibrary* projectStyles() const;
    [[nodiscard]] TmicroLibrary* liveSet() const;
    // The project style-set editor, or none.
    [[nodiscard]] TstyleSetEdit* projectEditor() const;
    // Item 6's secondary text.
    [[nodiscard]] std::string liveFileText() const;

    // Fills the list again (the side panel: the section opens, a style set changed).
    void doReenter(plat::TObject* sender);
    // With the list: fills it from the live layer's set.
    void doPopulate(plat::TObject* sender);
    // Follows the palette's drawing tool (6, 61, 7, 8, 11).
    void setTool(int32_t tool);
    // Tabs, search box, filter box and the deferred event after a left click.
    void doClick(plat::TObject* sender);
    void doMouseDown(plat::TObject* sender, plat::ui::TMouseButton button,
                     plat::ui::TShiftState shift, int32_t x, int32_t y);
    void doMouseUp(plat::TObject* sender, plat::ui::TMouseButton button,
                   plat::ui::TShiftState shift, int32_t x, int32_t y);
    // The list and the map view: whether the held style may be dropped there.
    void doDragOver(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y,
                    plat::ui::TDragState state, bool& accept);
    void doDragDrop(plat::TObject* sender, plat::TObject* source, int32_t x, int32_t y);
    // The list's drag ended, dropped or not: the held style is let go.
    void dragEnded(plat::TObject* sender, plat::TObject* target, int32_t x, int32_t y);
    void doMeasureItem(plat::ui::TWinControl* control, int32_t index, int32_t& height);
    void dodrawItem(plat::ui::TWinControl* control, int32_t index, TRect rect,
                    plat::ui::TOwnerDrawState state);
    void doResize(plat::TObject* sender);

    // The live layer's style choice, or none.
    [[nodiscard]] TstyleChoice* styleChoice() const;
    // The live layer's style option (4 without a live layer).
    [[nodiscard]] int32_t option() const;
    // The header's option text: how the live layer takes its styles.
    [[nodiscard]] std::string optionText() const;
    // The tool options key of an object type's current style; empty for other types.
    [[nodiscard]] static const char* uidKey(int32_t obtype);

    // Places a style-set editor with its top left at a screen point, kept whole inside its
    // parent so that its caption and close cross can be reached.
    static void placeEditor(TstyleSetEdit& editor, TPoint screen);

protected:
    void paint() override;
    void notification(plat::ui::TComponent* component, plat::ui::TOperation operation) override;

private:
    [[nodiscard]] TmicroLibraryItem* entryAt(int32_t index) const;
    [[nodiscard]] uint32_t currentUid(int32_t obtype) const;
    [[nodiscard]] std::string fieldName(int32_t field) const;
    // The palette takes the drawing tool of the listed type (not while editing).
    void followWithTool();
    // Writes the held style into the object as the live layer takes its styles: 1 written, 0
    // nothing to write (a field that takes no style, no linked row), -1 refused (the style's
    // number is not unique in its set).
    int32_t restyle(Tgob& gob, const TmicroLibraryItem& e);
    void releaseHeld();
    // The menu's side (TsetPanel_menu.cpp).
    void buildMenu();
    void populateMenu(Tsidemenuitem& entry);
    void menuClick();
    void runCommand(int32_t top, int32_t id, const std::string& value, bool& refresh);
    void showProjectEditor(TmicroLibraryItem* entry);
    void projectEditorClosed();
    // Opens an editor at the entry: the project's, or the live layer's with a style file.
    void openEditorAt(TmicroLibraryItem* entry);
    void createStyle(int32_t id);
    // Writes the live layer's editor's set to its style file; the palette and the drawing take
    // the live layer's set anew.
    void writeLiveSet();
    // writeLiveSet, then frees the editor.
    void saveAndFreeLiveEditor();
    void freeLiveEditor();
    [[nodiscard]] std::string pick(bool save);
    [[nodiscard]] TPoint menuPoint() const;
    void message(const std::string& text);
    TstyleSetEdit* ownProjectEditor = nullptr;
    // The live layer's editor hidden by its close cross, freed once its handler has returned.
    TstyleSetEdit* leaving_ = nullptr;
    std::unique_ptr<TQVini> ownIni;
    std::unique_ptr<TcanvasBitmap> bm;
};

} // namespace qv
