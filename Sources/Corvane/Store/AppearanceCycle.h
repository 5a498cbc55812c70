#pragma once
// The appearance cycle of the toolbar's and the tray panel's theme buttons.

#include "Corvane/Store/SettingsChoices.h"

namespace corvane {

// System -> Light -> Dark -> System.
AppearanceMode nextAppearance(AppearanceMode mode);

}  // namespace corvane
