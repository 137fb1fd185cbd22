#pragma once
// The presentation unit: the label beside the scale edits.
#include "app/QuorvisTypes.h"

#include <optional>
#include <string>

namespace controls {

struct UnitLabel {
    bool visible = false;
    std::string text; // UTF-8; empty while hidden
    bool operator==(const UnitLabel&) const = default;
};

// Hidden for Signal; "°C", "°F" or "K" for the temperature units; nullopt (leave the label as it
// is) for a value outside the four units.
std::optional<UnitLabel> UnitLabelFor(int presentationUnit);

// The unit a selection of the presentation list stands for (its position); nullopt for none.
std::optional<PresentationUnit> PresentationUnitAt(int position);

} // namespace controls
