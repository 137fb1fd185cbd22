#include "camsim/SignalModel.h"

#include <algorithm>
#include <cmath>

namespace camsim {

double PlanckRadiance(double R, double B, double F, double t)
{
    if (t <= 0 || B / t >= 709.78)
        return 0.0;
    const double e = std::exp(B / t);
    const double floor = F <= 1 ? 1.0002 : 1.0002 * F;
    return R / (std::max(e, floor) - F);
}

double AtmosphericTransmission(const ObjectModel& object, const AtmosphereModel& a)
{
    const double t = std::clamp(object.atmosphericTemperature - 273.15, -30.0, 90.0);
    const double h = object.humidity * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 0.00000068455 * t * t * t);
    const double s = std::min(std::sqrt(h), 6.2365);
    const double ka = a.alpha1 + a.beta1 * s;
    const double kb = a.alpha2 + a.beta2 * s;
    const double sd = std::sqrt(std::max(object.distance, 0.0));
    const double tau = a.X * std::exp(-ka * sd) + (1 - a.X) * std::exp(-kb * sd);
    if (tau < 0.4)
        return 0.4;
    if (tau > 1) {
        const double far = a.X * std::exp(-1000 * ka) + (1 - a.X) * std::exp(-1000 * kb);
        return far > 1 ? 0.4 : 1.0;
    }
    const double slope = -(a.X * ka * std::exp(-ka * sd) + (1 - a.X) * kb * std::exp(-kb * sd));
    if (slope > 0 && object.distance > 0)
        return 0.4;
    return tau;
}

double SignalModel::Gain() const
{
    const double p = object.emissivity * transmission * object.opticsTransmission;
    return p > 0 ? 1.0 / p : p;
}

double SignalModel::Compensation() const
{
    const double e = object.emissivity;
    const double tau = transmission;
    const double tw = object.opticsTransmission;
    const double wOpt = PlanckRadiance(R, B, F, object.opticsTemperature);
    const double wAtm = PlanckRadiance(R, B, F, object.atmosphericTemperature);
    const double wRefl = PlanckRadiance(R, B, F, object.reflectedTemperature);
    double q = 0;
    if (e > 0)
        q += (1 - e) / e * wRefl;
    if (e > 0 && tau > 0)
        q += (1 - tau) / (e * tau) * wAtm;
    if (e > 0 && tau > 0 && tw > 0 && tw < 1)
        q += (1 - tw) / (e * tau * tw) * wOpt;
    return q;
}

uint32_t SignalModel::SignalForKelvin(double t, uint32_t maxValue) const
{
    return SignalForKelvin(t, maxValue, Gain(), Compensation());
}

uint32_t SignalModel::SignalForKelvin(double t, uint32_t maxValue, double g, double q) const
{
    const double w = PlanckRadiance(R, B, F, t);
    double s;
    if (g <= 0) {
        s = 0;
    } else if (offsetForm) {
        // The reader forms W = S*G - Q - O.
        s = (w + q + O) / g;
    } else {
        // The reader forms W = ((S - J0) / J1) * G - Q.
        s = J1 * (w + q) / g + J0;
    }
    // Rounded to the nearest count: the reader then lands within half a count of t. Parameters a
    // client set out of all reason (an emissivity of NaN) give 0, not an undefined conversion.
    s = std::round(s);
    if (std::isnan(s))
        return 0;
    return uint32_t(std::clamp(s, 0.0, double(maxValue)));
}

uint32_t LinearCountsForKelvin(double t, double kelvinPerCount, uint32_t maxValue)
{
    const double c = std::round(t / kelvinPerCount);
    if (std::isnan(c))
        return 0;
    return uint32_t(std::clamp(c, 0.0, double(maxValue)));
}

} // namespace camsim
