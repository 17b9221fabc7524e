#pragma once

#include "foundation/TQVcontrol.h"
#include "platform/base/Delegate.h"

#include <cstdint>
#include <string>

namespace qv {

class Tbutton;
class Tlayer;
class TlistBox;
class TQVdlg;

// The "Files" page of a layer's properties: the layer's files, named within their folder, with
// buttons to change which files of the folder make up the layer, to reorder them and to remove
// one. A layer whose files are missing lists the missing ones; an image directory lists its
// images. Every action is written straight into the layer and raises onChange.
class TfilesPage : public TQVcontrol {
public:
    QV_CLASS_NAMES(TfilesPage, "r_layers")

    explicit TfilesPage(plat::ui::TComponent* aowner);
    ~TfilesPage() override;
    TfilesPage(const TfilesPage&) = delete;
    TfilesPage& operator=(const TfilesPage&) = delete;

    Tlayer* flayer = nullptr;
    bool asDir = false;
    // The list and the dialog of "Change files" while it is open.
    TlistBox* lb = nullptr;
    TlistBox* fList = nullptr;
    TQVdlg* dlg = nullptr;
    // The folder the names are shown within (with its trailing separator).
    std::string dir;
    Tbutton* changeBut = nullptr;
    Tbutton* upBut = nullptr;
    Tbutton* downBut = nullptr;
    Tbutton* delBut = nullptr;
    plat::TNotifyEvent onChange;

    void setLayer(Tlayer* layer);
    void updateButtons();
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // Runs the "Change files" dialog; the layer's files are replaced on OK.
    void changeFiles();

protected:
    void paint() override;

private:
    void fill();
    // The file's name as the list shows it: within the page's folder, else in full.
    [[nodiscard]] std::string shown(const std::string& file) const;
};

} // namespace qv
