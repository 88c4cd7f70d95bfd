#pragma once

// The upgrade window for the gallery, optional and forced, with a sample record; it answers the
// window's handle and paint manager (null handle: not made).

#include "tests/gallery/ShellPictures.h"

namespace upgradepictures {

shellpictures::Made UpgradeWnd(bool forced);

} // namespace upgradepictures
