#pragma once

// An independent radiometric reader for the camera tests: the signal-to-temperature conversions a
// viewer applies, written from the published formulas and not from the camera's code, so that the
// camera's values are checked against what a correct viewer reads.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace camsim::test {

struct ReaderInputs {
    bool offsetForm = false;
    double R = 0, B = 0, F = 1, O = 0, J0 = 0, J1 = 1;
    double emissivity = 1, distance = 2, atmosphericTemperature = 293.15, reflectedTemperature = 293.15;
    double opticsTemperature = 293.15, opticsTransmission = 1, humidity = 0.5;
    double X = 1.9, alpha1 = 0.006569, alpha2 = 0.01262, beta1 = -0.002276, beta2 = -0.00667;
    double transmission = -1; // family 2: the camera's "AtmosphericTransmission"; < 0: compute
};

inline double ReaderRadiance(const ReaderInputs& in, double t)
{
    if (t <= 0 || in.B / t >= 709.78)
        return 0;
    const double e = std::exp(in.B / t);
    const double fmin = in.F <= 1 ? 1.0002 : 1.0002 * in.F;
    return in.R / (std::max(e, fmin) - in.F);
}

inline double ReaderTransmission(const ReaderInputs& in)
{
    if (in.transmission >= 0)
        return in.transmission;
    const double t = std::clamp(in.atmosphericTemperature - 273.15, -30.0, 90.0);
    const double h = in.humidity * std::exp(1.5587 + 0.06939 * t - 0.00027816 * t * t + 0.00000068455 * t * t * t);
    const double s = std::min(std::sqrt(h), 6.2365);
    const double a = in.alpha1 + in.beta1 * s, b = in.alpha2 + in.beta2 * s;
    const double sd = std::sqrt(in.distance);
    const double tau = in.X * std::exp(-a * sd) + (1 - in.X) * std::exp(-b * sd);
    if (tau < 0.4)
        return 0.4;
    if (tau > 1)
        return in.X * std::exp(-1000 * a) + (1 - in.X) * std::exp(-1000 * b) > 1 ? 0.4 : 1.0;
    const double k = -(in.X * a * std::exp(-a * sd) + (1 - in.X) * b * std::exp(-b * sd));
    return k > 0 && in.distance > 0 ? 0.4 : tau;
}

inline double FastLn(double a)
{
    const uint64_t bits = std::bit_cast<uint64_t>(a);
    const int e = int((bits >> 52) & 0x7FF) - 1022;
    const double m = std::bit_cast<double>((bits & ~(uint64_t(0x7FF) << 52)) | (uint64_t(1022) << 52));
    const double z = (m - 0.7071067811865476) / (m + 0.7071067811865476);
    const double l = z * (2.88539129 + z * z * (0.961470632 + z * z * 0.598978649)) - 0.5 + e;
    return l * 0.6931471805599453;
}

inline double ReaderKelvin(const ReaderInputs& in, double s)
{
    const double tau = ReaderTransmission(in);
    const double e = in.emissivity, tw = in.opticsTransmission;
    const double p = e * tau * tw;
    const double g = p > 0 ? 1 / p : p;
    double q = 0;
    if (e > 0)
        q += (1 - e) / e * ReaderRadiance(in, in.reflectedTemperature);
    if (e > 0 && tau > 0)
        q += (1 - tau) / (e * tau) * ReaderRadiance(in, in.atmosphericTemperature);
    if (e > 0 && tau > 0 && tw > 0 && tw < 1)
        q += (1 - tw) / (e * tau * tw) * ReaderRadiance(in, in.opticsTemperature);
    const double w = in.offsetForm ? s * g - q - in.O : ((s - in.J0) / in.J1) * g - q;
    if (w <= 0)
        return 0;
    const double fmin = in.F <= 1 ? 1.0002 : 1.0002 * in.F;
    const double a = std::max(in.R / w + in.F, fmin);
    return in.offsetForm ? in.B / std::log(a) : in.B / FastLn(a);
}

} // namespace camsim::test
