#pragma once
// What the player shows of a record's raw values: the value of a signal in a unit, by the record's
// own constants or recomputed with the operator's object parameters through the viewer's
// radiometric model, and the statistics of a frame or of a rectangle of it.
#include "radiometry/RadiometricModel.h"
#include "recording/RecordReader.h"

#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace player {

// The viewer's presentation units, with its codes.
enum class Unit : int { Signal = 0, Celsius = 1, Fahrenheit = 2, Kelvin = 3 };

// "°C", "°F", "K"; empty for signal.
QString UnitSuffix(Unit unit);
// "C", "F", "K" or "signal" (any case).
std::optional<Unit> ParseUnit(const QString& text);
// A value as the player shows it: one decimal for temperatures, none for signal; "—" for NaN.
QString FormatValue(double value, Unit unit);

// How signals become temperatures. Without object parameters, each record converts by its own
// constants (the recording reader's offset form). With them, the record's constants go into the
// viewer's model, which takes emissivity, reflected and atmospheric temperature, distance and
// humidity into account.
struct Conversion {
    std::optional<ObjectParameters> object;
    bool operator==(const Conversion&) const = default;
};

// The model state that converts a record's signals with `object`: R, B and F from the record, its
// offset O as the offset of the model's gain-offset form (gain 1), so that the object parameters
// act on the radiance S − O the record's form converts.
RadiometricState StateForRecord(const recording::RecordFrame& record, const ObjectParameters& object);

// Kelvin of one signal of a record; NaN where the record has no constants or the signal no
// temperature.
double KelvinOf(const recording::RecordFrame& record, const Conversion& conversion, std::uint16_t signal);

// The value in a unit of every possible signal of a record, built once for the record's constants,
// the unit and the conversion and reused while they stay (the records of a sequence share them).
class ValueTable {
public:
    void Prepare(const recording::RecordFrame& record, Unit unit, const Conversion& conversion);
    double operator[](std::uint16_t signal) const { return values[signal]; }
    Unit GetUnit() const { return unit; }

private:
    struct Key {
        bool hasConstants = false;
        double R = 0, B = 0, F = 0, O = 0;
        Unit unit = Unit::Signal;
        Conversion conversion;
        bool operator==(const Key&) const = default;
    };
    std::optional<Key> key;
    Unit unit = Unit::Signal;
    std::vector<double> values;
};

// The trigger state a record stores: its event flags (0x8000 with 0x0001, 0x0010, 0x0020 for
// the inputs whose bits 0, 1, 2 the frame's status block set) and its trigger count, as
// "Trigger: event on input 1 (count 3)" or "Trigger: no event (count 4)".
QString TriggerText(const recording::RecordFrame& record);

struct Statistics {
    double min = 0.0, max = 0.0, average = 0.0; // in the table's unit; NaN without any value
    QPoint cold, hot;                           // pixel (column, row) of the first minimum and maximum
    std::size_t count = 0;                      // pixels with a value
};

// Statistics of the pixels of `area` clipped to the frame (the whole frame when `area` is empty).
Statistics Measure(const recording::RecordFrame& frame, const ValueTable& table, QRect area = {});

} // namespace player
