#include "controls/Presentation.h"

namespace controls {

std::optional<UnitLabel> UnitLabelFor(int presentationUnit)
{
    switch (presentationUnit) {
    case PresentationSignal: return UnitLabel{false, {}};
    case PresentationCelsius: return UnitLabel{true, "\u00B0C"};
    case PresentationFahrenheit: return UnitLabel{true, "\u00B0F"};
    case PresentationKelvin: return UnitLabel{true, "K"};
    default: return std::nullopt;
    }
}

std::optional<PresentationUnit> PresentationUnitAt(int position)
{
    if (position < PresentationSignal || position > PresentationKelvin)
        return std::nullopt;
    return static_cast<PresentationUnit>(position);
}

} // namespace controls
