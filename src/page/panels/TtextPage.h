#pragma once

#include "page/panels/TboxPage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TcomboBox;
class TfontPanel;
class TMemoPlus;
class TRtfEdit;
class TsliderLite;

// The plain "Text" page of a text box: one font for the whole text with both justifications,
// line and character spacing, and the text itself ("|" between lines), which may hold tokens
// chosen from a list.
class TtextPage : public TboxPage {
public:
    QV_CLASS_NAMES(TtextPage, "r_Page")

    explicit TtextPage(plat::ui::TComponent* aowner);

    TfontPanel* fontPanel = nullptr;
    TcomboBox* tokenBox = nullptr;
    TsliderLite* spaceBox = nullptr;
    TsliderLite* charBox = nullptr;
    TMemoPlus* memo = nullptr;

    void setP(Tpageitem* item) override;
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;
};

// The rich "Text" page of a rich text box, and the "Caption" page of an image box: a rich text
// editor whose content is the box's rich text.
//
// The box's text reaches the editor 400 ms after binding. Until then the editor is empty and
// read-only and its changes are not taken, so that nothing typed in that moment lands in the
// newly bound box as the previous box's text.
class TrtfPage : public TboxPage {
public:
    QV_CLASS_NAMES(TrtfPage, "r_Page")

    explicit TrtfPage(plat::ui::TComponent* aowner);

    TRtfEdit* rte = nullptr;

    void setP(Tpageitem* item) override;
    // The delayed load (a TDelayedEvent as sender) or a change in the editor.
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);
    // True from binding until the box's text is in the editor.
    [[nodiscard]] bool loading() const { return loading_; }

protected:
    void paint() override;

private:
    bool loading_ = false;
};

// The token list's entries: the heading, then "<", each token's name and ">".
[[nodiscard]] std::vector<std::string> tokenEntries();

} // namespace qv
