#include "radiometry/RadiometricModel.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Exponents at or above this overflow a double; the radiance is then taken as zero.
constexpr double kMaxExponent = 709.78;
// Floor of the Planck denominator term, relative to F when F > 1.
constexpr double kFloor = 1.0002;
// Gain-offset form without a usable gain: the inverse conversion assumes this radiance.
constexpr double kNoGainRadiance = 100000.0;

double PlanckFloor(double f)
{
    return f <= 1.0 ? kFloor : kFloor * f;
}

// Truncation toward zero into a 32-bit integer; values outside its range saturate and NaN
// gives 0, so no input makes the conversion undefined.
std::int32_t TruncateToInt32(double value)
{
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::clamp(std::trunc(value), lo, hi));
}

double TransmissionAt(const AtmosphereConstants& c, double a, double b, double rootDistance)
{
    return c.X * std::exp(-a * rootDistance) + (1.0 - c.X) * std::exp(-b * rootDistance);
}

} // namespace

TemperatureUnit TemperatureUnitForPresentation(int presentationUnit)
{
    switch (presentationUnit) {
    case 1: return TemperatureUnit::Celsius;
    case 2: return TemperatureUnit::Fahrenheit;
    default: return TemperatureUnit::Kelvin;
    }
}

double FastLn(double a)
{
    // a = m * 2^e with m in [0.5, 1): keep sign and mantissa, put in the exponent of 0.5.
    constexpr std::uint64_t exponentMask = 0x7FFull << 52;
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const int e = static_cast<int>((bits & exponentMask) >> 52) - 1022;
    const double m = std::bit_cast<double>((bits & ~exponentMask) | (0x3FEull << 52));
    // log2(m) = 2/ln2 * atanh(z) - 1/2 with z = (m - sqrt(1/2)) / (m + sqrt(1/2)), |z| < 0.172.
    const double z = (m - 0.7071067811865476) / (m + 0.7071067811865476);
    const double z2 = z * z;
    const double log2 = z * (2.88539129 + z2 * (0.961470632 + z2 * 0.598978649)) - 0.5 + e;
    return log2 * 0.6931471805599453;
}

double ToKelvin(double value, TemperatureUnit unit)
{
    switch (unit) {
    case TemperatureUnit::Celsius: return value + 273.15;
    case TemperatureUnit::Fahrenheit: return (value - 32.0) * 5.0 / 9.0 + 273.15;
    case TemperatureUnit::Kelvin: break;
    }
    return value;
}

double FromKelvin(double kelvin, TemperatureUnit unit)
{
    switch (unit) {
    case TemperatureUnit::Celsius: return kelvin - 273.15;
    case TemperatureUnit::Fahrenheit: return (kelvin - 273.15) * 9.0 / 5.0 + 32.0;
    case TemperatureUnit::Kelvin: break;
    }
    return kelvin;
}

// --- RadiometricState ---

double RadiometricState::Radiance(double t) const
{
    if (t <= 0.0 || planck.B / t >= kMaxExponent) {
        return 0.0;
    }
    const double e = std::exp(planck.B / t);
    return planck.R / (std::max(e, PlanckFloor(planck.F)) - planck.F);
}

double RadiometricState::ComputeAtmosphericTransmission() const
{
    const AtmosphereConstants& c = atmosphere;
    const double t = std::clamp(object.atmosphericTemperature - 273.15, -30.0, 90.0);
    const double h =
        object.relativeHumidity * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 0.00000068455 * t * t * t);
    // Negative humidity or distance would take the root of a negative number; they count as 0.
    const double s = std::min(h > 0.0 ? std::sqrt(h) : 0.0, 6.2365);
    const double a = c.alpha1 + c.beta1 * s;
    const double b = c.alpha2 + c.beta2 * s;
    const double d = object.objectDistance;
    const double rootD = d > 0.0 ? std::sqrt(d) : 0.0;

    const double tau = TransmissionAt(c, a, b, rootD);
    if (tau < 0.4) {
        return 0.4;
    }
    if (tau > 1.0) {
        // Above 1 is acceptable only for a model that falls back to at most 1 far away.
        return TransmissionAt(c, a, b, 1000.0) > 1.0 ? 0.4 : 1.0;
    }
    const double slope = -(c.X * a * std::exp(-a * rootD) + (1.0 - c.X) * b * std::exp(-b * rootD));
    if (slope > 0.0 && d > 0.0) {
        return 0.4; // a transmission that grows with distance is not physical
    }
    return tau;
}

void RadiometricState::Recompute()
{
    transmission = ComputeAtmosphericTransmission();
    const double eps = object.emissivity;
    const double tau = transmission;
    const double tauW = object.extOpticsTransmission;
    const double p = eps * tau * tauW;
    gain = p > 0.0 ? 1.0 / p : p;

    const double wOpt = Radiance(object.extOpticsTemperature);
    const double wAtm = Radiance(object.atmosphericTemperature);
    const double wRefl = Radiance(object.reflectedTemperature);
    double reflection = 0.0;
    double air = 0.0;
    double optics = 0.0;
    if (eps > 0.0) {
        reflection = (1.0 - eps) / eps * wRefl;
        if (tau > 0.0) {
            air = (1.0 - tau) / (eps * tau) * wAtm;
            if (tauW > 0.0 && tauW < 1.0) {
                optics = (1.0 - tauW) / (eps * tau * tauW) * wOpt;
            }
        }
    }
    compensation = air + reflection + optics;
}

double RadiometricState::SignalToKelvin(std::uint16_t signal) const
{
    return cameraFamily == 2 ? static_cast<double>(SignalToKelvinOffset(signal)) : SignalToKelvinGainOffset(signal);
}

double RadiometricState::SignalToKelvinGainOffset(std::uint16_t signal) const
{
    const double w = ((static_cast<double>(signal) - planck.J0) / planck.J1) * gain - compensation;
    if (!(w > 0.0)) {
        return 0.0; // no positive object radiance (NaN included)
    }
    const double a = std::max(planck.R / w + planck.F, PlanckFloor(planck.F));
    return planck.B / FastLn(a);
}

float RadiometricState::SignalToKelvinOffset(std::uint16_t signal) const
{
    const double w = static_cast<double>(signal) * gain - compensation - planck.O;
    if (!(w > 0.0)) {
        return 0.0f;
    }
    const double a = std::max(planck.R / w + planck.F, PlanckFloor(planck.F));
    return static_cast<float>(planck.B / std::log(a));
}

std::int32_t RadiometricState::KelvinToSignal(double t) const
{
    return cameraFamily == 2 ? KelvinToSignalOffset(t) : KelvinToSignalGainOffset(t);
}

std::int32_t RadiometricState::KelvinToSignalGainOffset(double t) const
{
    const double w = Radiance(t);
    const double d = gain > 0.0 ? (compensation + w) / gain : kNoGainRadiance;
    return TruncateToInt32(planck.J1 * d + planck.J0);
}

std::int32_t RadiometricState::KelvinToSignalOffset(double t) const
{
    return TruncateToInt32(Radiance(t) + planck.O);
}

float RadiometricState::LinearCountsToKelvin(std::int64_t count, int irFormat) const
{
    const float c = static_cast<float>(count);
    const bool fine = irFormat == 2;
    if (cameraFamily == 2 && temperatureLinearAvailable) {
        return c * (fine ? 0.04f : 0.4f);
    }
    return c / (fine ? 100.0f : 10.0f);
}

std::int32_t RadiometricState::KelvinToLinearCounts(double t, int irFormat) const
{
    const bool fine = irFormat == 2;
    const double perKelvin =
        (cameraFamily == 2 && temperatureLinearAvailable) ? (fine ? 25.0 : 2.5) : (fine ? 100.0 : 10.0);
    return TruncateToInt32(t * perKelvin);
}

// --- RadiometricModel ---

RadiometricModel::RadiometricModel()
{
    state.Recompute();
}

RadiometricState RadiometricModel::Snapshot() const
{
    return Read([](const RadiometricState& s) { return s; });
}

void RadiometricModel::Recompute()
{
    Modify([](RadiometricState& s) { s.Recompute(); });
}

double RadiometricModel::ComputeAtmosphericTransmission() const
{
    return Read([](const RadiometricState& s) { return s.ComputeAtmosphericTransmission(); });
}

double RadiometricModel::Radiance(double t) const
{
    return Read([t](const RadiometricState& s) { return s.Radiance(t); });
}

double RadiometricModel::SignalToKelvin(std::uint16_t signal) const
{
    return Read([signal](const RadiometricState& s) { return s.SignalToKelvin(signal); });
}

double RadiometricModel::SignalToKelvinGainOffset(std::uint16_t signal) const
{
    return Read([signal](const RadiometricState& s) { return s.SignalToKelvinGainOffset(signal); });
}

float RadiometricModel::SignalToKelvinOffset(std::uint16_t signal) const
{
    return Read([signal](const RadiometricState& s) { return s.SignalToKelvinOffset(signal); });
}

std::int32_t RadiometricModel::KelvinToSignal(double t) const
{
    return Read([t](const RadiometricState& s) { return s.KelvinToSignal(t); });
}

float RadiometricModel::LinearCountsToKelvin(std::int64_t count, int irFormat) const
{
    return Read([=](const RadiometricState& s) { return s.LinearCountsToKelvin(count, irFormat); });
}

std::int32_t RadiometricModel::KelvinToLinearCounts(double t, int irFormat) const
{
    return Read([=](const RadiometricState& s) { return s.KelvinToLinearCounts(t, irFormat); });
}

PlanckConstants RadiometricModel::GetPlanckConstants() const
{
    return Read([](const RadiometricState& s) { return s.planck; });
}
GainReference RadiometricModel::GetGainReference() const
{
    return Read([](const RadiometricState& s) { return s.gainReference; });
}
ObjectParameters RadiometricModel::GetObjectParameters() const
{
    return Read([](const RadiometricState& s) { return s.object; });
}
AtmosphereConstants RadiometricModel::GetAtmosphereConstants() const
{
    return Read([](const RadiometricState& s) { return s.atmosphere; });
}
double RadiometricModel::Transmission() const
{
    return Read([](const RadiometricState& s) { return s.transmission; });
}
double RadiometricModel::Gain() const
{
    return Read([](const RadiometricState& s) { return s.gain; });
}
double RadiometricModel::Compensation() const
{
    return Read([](const RadiometricState& s) { return s.compensation; });
}
int RadiometricModel::CameraFamily() const
{
    return Read([](const RadiometricState& s) { return s.cameraFamily; });
}
bool RadiometricModel::RadiometryAvailable() const
{
    return Read([](const RadiometricState& s) { return s.radiometryAvailable; });
}
bool RadiometricModel::TemperatureLinearAvailable() const
{
    return Read([](const RadiometricState& s) { return s.temperatureLinearAvailable; });
}
int RadiometricModel::RefreshCountdown() const
{
    return Read([](const RadiometricState& s) { return s.refreshCountdown; });
}

void RadiometricModel::SetObjectParameters(const ObjectParameters& p)
{
    Modify([&](RadiometricState& s) { s.object = p; });
}
void RadiometricModel::SetEmissivity(double v)
{
    Modify([v](RadiometricState& s) { s.object.emissivity = v; });
}
void RadiometricModel::SetObjectDistance(double v)
{
    Modify([v](RadiometricState& s) { s.object.objectDistance = v; });
}
void RadiometricModel::SetAtmosphericTemperature(double v)
{
    Modify([v](RadiometricState& s) { s.object.atmosphericTemperature = v; });
}
void RadiometricModel::SetReflectedTemperature(double v)
{
    Modify([v](RadiometricState& s) { s.object.reflectedTemperature = v; });
}
void RadiometricModel::SetExtOpticsTemperature(double v)
{
    Modify([v](RadiometricState& s) { s.object.extOpticsTemperature = v; });
}
void RadiometricModel::SetExtOpticsTransmission(double v)
{
    Modify([v](RadiometricState& s) { s.object.extOpticsTransmission = v; });
}
void RadiometricModel::SetRelativeHumidity(double v)
{
    Modify([v](RadiometricState& s) { s.object.relativeHumidity = v; });
}
void RadiometricModel::SetPlanckConstants(const PlanckConstants& c)
{
    Modify([&](RadiometricState& s) { s.planck = c; });
}
void RadiometricModel::SetR(std::int32_t v)
{
    Modify([v](RadiometricState& s) { s.planck.R = v; });
}
void RadiometricModel::SetB(double v)
{
    Modify([v](RadiometricState& s) { s.planck.B = v; });
}
void RadiometricModel::SetF(double v)
{
    Modify([v](RadiometricState& s) { s.planck.F = v; });
}
void RadiometricModel::SetO(double v)
{
    Modify([v](RadiometricState& s) { s.planck.O = v; });
}
void RadiometricModel::SetRBFO(std::int32_t r, double b, double f, double o)
{
    Modify([=](RadiometricState& s) {
        s.planck.R = r;
        s.planck.B = b;
        s.planck.F = f;
        s.planck.O = o;
    });
}
void RadiometricModel::SetAtmosphereConstants(const AtmosphereConstants& c)
{
    Modify([&](RadiometricState& s) { s.atmosphere = c; });
}
void RadiometricModel::SetGainReference(const GainReference& r)
{
    Modify([&](RadiometricState& s) { s.gainReference = r; });
}
void RadiometricModel::SetCameraFamily(int v)
{
    Modify([v](RadiometricState& s) { s.cameraFamily = v; });
}
void RadiometricModel::SetTemperatureLinearAvailable(bool v)
{
    Modify([v](RadiometricState& s) { s.temperatureLinearAvailable = v; });
}
void RadiometricModel::SetRadiometryAvailable(bool v)
{
    Modify([v](RadiometricState& s) { s.radiometryAvailable = v; });
}
void RadiometricModel::SetRefreshCountdown(int v)
{
    Modify([v](RadiometricState& s) { s.refreshCountdown = v; });
}
