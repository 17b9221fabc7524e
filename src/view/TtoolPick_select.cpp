// The style choice, select and picker panels of the tool palette.

#include "view/TtoolPick.h"

#include "controls/TlistBox.h"

namespace qv {

// built by the select options
void TtoolPick::buildStyleChoice(int32_t /*tool*/) {}

// built by the select options
void TtoolPick::buildSelectOptions() {}

// built by the select options
void TtoolPick::buildPickerOptions() {}

// built by the select options
bool TtoolPick::clickSelect(plat::TObject* /*sender*/) {
    return false;
}

// built by the select options
void TtoolPick::paintStyleCaptions(plat::gfx::Canvas& /*c*/) {}

// built by the select options
void TtoolPick::paintSelectCaptions(plat::gfx::Canvas& /*c*/) {}

// built by the select options
void TtoolPick::doStylePick(plat::TObject* /*sender*/) {}

// built by the select options
void TtoolPick::setStyle(TmicroLibraryItem* /*entry*/) {}

// built by the select options
void TtoolPick::setLiveQuery() {}

// The selected item's id less 100; with no item selected (the select panel never built) the
// live layer.
int32_t TtoolPick::getqueryId() const {
    const int32_t id = queryBox ? queryBox->getItemId() : -1;
    return id < 0 ? -1 : id - 100;
}

} // namespace qv
