#pragma once

#include "foundation/TQVcontrol.h"

#include <string>

namespace qv {

class TMemoPlus;
class TopenFileButton;
class TQVbutton;
class TsaveFileButton;

// An editor of a map's copyright lines, exchanged as one text with "|" between the lines: a
// "©" button, import from a project file or a text file and export to a text file.
class TcopyRightPanel : public TQVcontrol {
public:
    QV_CLASS_NAMES(TcopyRightPanel, "r_resourceEdit")

    explicit TcopyRightPanel(plat::ui::TComponent* aowner);
    ~TcopyRightPanel() override;
    TcopyRightPanel(const TcopyRightPanel&) = delete;
    TcopyRightPanel& operator=(const TcopyRightPanel&) = delete;

    TQVbutton* but = nullptr;
    TopenFileButton* importBut = nullptr;
    TsaveFileButton* exportBut = nullptr;
    TMemoPlus* memo = nullptr;
    // Raised with the panel as sender after every change of the lines.
    plat::TNotifyEvent onChange;
    TColor backColour = 0;

    [[nodiscard]] std::string getBarText() const;
    void setBarText(const std::string& text);
    // Takes the lines of a project file's [copyright messages] or of a text file, then raises
    // onChange; a project file without the section leaves the lines as they were.
    void importFile(const std::string& file);
    // Writes the lines to a text file; false when it could not be written.
    bool exportFile(const std::string& file);
    void doClick(plat::TObject* sender);
    void doResize(plat::TObject* sender);

protected:
    void paint() override;

private:
    // Lines set by the program, not typed: the memo's change is not reported.
    bool filling_ = false;
};

} // namespace qv
