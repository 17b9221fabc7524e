/*
 * Constructors that pass a fixed title and a note of what is missing on to TmissingPanel; both
 * strings are moved through, so no second copy is made.
 */
#include "shell/TutilityPanels.h"

#include <utility>

namespace qv {

TutilityMenu::TutilityMenu(plat::ui::TComponent* aowner, std::string title, std::string missing)
    : TmissingPanel(aowner, std::move(title), std::move(missing)) {}

TmacroPanel::TmacroPanel(plat::ui::TComponent* aowner)
    : TutilityMenu(aowner, "Scripts", "Writing, loading and running scripts is not built yet.") {}

TmacroEdit::TmacroEdit(plat::ui::TComponent* aowner)
    : TmissingPanel(aowner, "Script editor", "Editing script text is not built yet.") {}

} // namespace qv
