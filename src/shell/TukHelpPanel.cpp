/*
 * Gives the panel its UK data title and its message about unbuilt datasets.
 */
#include "shell/TukHelpPanel.h"

namespace qv {

TukHelpPanel::TukHelpPanel(plat::ui::TComponent* aowner)
    : TmissingPanel(aowner, "UK data",
                    "The library of national datasets and their download pages are not built "
                    "yet.") {}

} // namespace qv
