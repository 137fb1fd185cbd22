/*
 * Turns the raw 16-bit values of a record into numbers in a chosen unit, and those into text and
 * statistics. ValueTable computes the result for each possible raw value once, so Measure and
 * other readers only look pixels up. Temperatures come from the record's own conversion, or from a
 * RadiometricState when object parameters are given. NaN marks a value without a temperature: it
 * is shown as a dash and left out of statistics.
 */
#include "player/FrameValues.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace player {

QString UnitSuffix(Unit unit)
{
    switch (unit) {
    case Unit::Celsius: return QStringLiteral("°C");
    case Unit::Fahrenheit: return QStringLiteral("°F");
    case Unit::Kelvin: return QStringLiteral("K");
    case Unit::Signal: break;
    }
    return {};
}

std::optional<Unit> ParseUnit(const QString& text)
{
    const QString t = text.toLower();
    if (t == QLatin1String("c"))
        return Unit::Celsius;
    if (t == QLatin1String("f"))
        return Unit::Fahrenheit;
    if (t == QLatin1String("k"))
        return Unit::Kelvin;
    if (t == QLatin1String("signal"))
        return Unit::Signal;
    return std::nullopt;
}

QString FormatValue(double value, Unit unit)
{
    if (std::isnan(value))
        return QStringLiteral("—");
    return QString::number(value, 'f', unit == Unit::Signal ? 0 : 1);
}

QString TriggerText(const recording::RecordFrame& record)
{
    const std::uint16_t f = record.eventFlags;
    // Bit 0x8000 tells whether there was an event; the input bits are read only when it is set.
    // Flags of 0x8011 give "event on input 1, 2".
    if (!(f & 0x8000))
        return QStringLiteral("Trigger: no event (count %1)").arg(record.triggerCount);
    QStringList inputs;
    if (f & 0x0001)
        inputs << QStringLiteral("1");
    if (f & 0x0010)
        inputs << QStringLiteral("2");
    if (f & 0x0020)
        inputs << QStringLiteral("3");
    return QStringLiteral("Trigger: event on input %1 (count %2)")
        .arg(inputs.join(QStringLiteral(", ")))
        .arg(record.triggerCount);
}

RadiometricState StateForRecord(const recording::RecordFrame& record, const ObjectParameters& object)
{
    RadiometricState s;
    s.cameraFamily = 0;
    // R and O are rounded to whole numbers here, so a recomputed temperature can differ slightly
    // from the record's own even with equal object parameters.
    s.planck.R = static_cast<std::int32_t>(std::lround(record.R));
    s.planck.B = record.B;
    s.planck.F = record.F;
    s.planck.J0 = static_cast<std::int32_t>(std::lround(record.O));
    s.planck.J1 = 1.0;
    s.object = object;
    s.radiometryAvailable = record.hasConstants;
    // Must come after the fields above are set, as it works from them.
    s.Recompute();
    return s;
}

double KelvinOf(const recording::RecordFrame& record, const Conversion& conversion, std::uint16_t signal)
{
    if (!conversion.object)
        return record.Kelvin(signal);
    if (!record.hasConstants)
        return std::numeric_limits<double>::quiet_NaN();
    const double k = StateForRecord(record, *conversion.object).SignalToKelvinGainOffset(signal);
    // Zero, negative and NaN results all fail this comparison and come out as NaN.
    return k > 0.0 ? k : std::numeric_limits<double>::quiet_NaN();
}

void ValueTable::Prepare(const recording::RecordFrame& record, Unit wanted, const Conversion& conversion)
{
    // Holds everything the values depend on. A new input to the conversion must be added here, or
    // frames that differ only in it would keep the old table.
    const Key k{record.hasConstants, record.R, record.B, record.F, record.O, wanted, conversion};
    if (key == k)
        return;
    key = k;
    unit = wanted;
    // One entry for each 16-bit value, so a pixel can index the table without a bounds check.
    values.resize(65536);
    if (unit == Unit::Signal) {
        for (std::size_t s = 0; s < values.size(); ++s)
            values[s] = static_cast<double>(s);
        return;
    }
    // The cast relies on the numbers of Unit matching those the function expects; reordering the
    // enum would change the temperatures.
    const TemperatureUnit to = TemperatureUnitForPresentation(static_cast<int>(unit));
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (conversion.object && record.hasConstants) {
        // Built once for the whole table, unlike KelvinOf, which builds a state on each call.
        const RadiometricState state = StateForRecord(record, *conversion.object);
        for (std::size_t s = 0; s < values.size(); ++s) {
            const double kelvin = state.SignalToKelvinGainOffset(static_cast<std::uint16_t>(s));
            values[s] = kelvin > 0.0 ? FromKelvin(kelvin, to) : nan;
        }
        return;
    }
    for (std::size_t s = 0; s < values.size(); ++s)
        values[s] = FromKelvin(record.Kelvin(static_cast<std::uint16_t>(s)), to);
}

Statistics Measure(const recording::RecordFrame& frame, const ValueTable& table, QRect area)
{
    const QRect whole(0, 0, frame.width, frame.height);
    // An area partly outside is cut to the frame. One fully outside leaves an empty rectangle, so
    // the loops do not run and the results are NaN.
    const QRect r = area.isEmpty() ? whole : area.normalized().intersected(whole);
    Statistics st;
    double sum = 0.0;
    // With these starting values the first valid pixel becomes both the coldest and the hottest.
    // The strict comparisons below then keep the first of several equal pixels, in row order.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    // QRect's bottom() and right() are the last row and column inside it, hence <=.
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const std::uint16_t* row = frame.pixels.data() + std::size_t(y) * std::size_t(frame.width);
        for (int x = r.left(); x <= r.right(); ++x) {
            const double v = table[row[x]];
            if (std::isnan(v))
                continue;
            ++st.count;
            sum += v;
            if (v < lo) {
                lo = v;
                st.cold = QPoint(x, y);
            }
            if (v > hi) {
                hi = v;
                st.hot = QPoint(x, y);
            }
        }
    }
    // Without this, the infinities would be returned and the average would divide by zero.
    if (st.count == 0) {
        st.min = st.max = st.average = std::numeric_limits<double>::quiet_NaN();
        return st;
    }
    st.min = lo;
    st.max = hi;
    st.average = sum / static_cast<double>(st.count);
    return st;
}

} // namespace player
