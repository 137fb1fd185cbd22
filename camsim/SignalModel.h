#pragma once

// How the simulated camera turns a scene temperature into the value it sends: the Planck radiance
// with the camera's constants, folded with the object parameters (emissivity, reflection, air,
// external optics), in the two forms the camera families use; or temperature-linear counts.

#include <cstdint>

namespace camsim {

struct AtmosphereModel {
    double X = 1.9;
    double alpha1 = 0.006569;
    double alpha2 = 0.01262;
    double beta1 = -0.002276;
    double beta2 = -0.00667;
};

struct ObjectModel {
    double emissivity = 1.0;
    double distance = 2.0; // m
    double atmosphericTemperature = 293.15;
    double reflectedTemperature = 293.15;
    double opticsTemperature = 293.15;
    double opticsTransmission = 1.0;
    double humidity = 0.5; // fraction
};

// Radiance of a body at t kelvin in signal units; 0 where the exponential would overflow.
double PlanckRadiance(double R, double B, double F, double t);

// Transmission of the air over the object distance, kept within 0.4 to 1.
double AtmosphericTransmission(const ObjectModel& object, const AtmosphereModel& atmosphere);

struct SignalModel {
    bool offsetForm = false; // family 2: offset O after compensation; otherwise gain J1 and offset J0
    double R = 0, B = 0, F = 1, O = 0;
    int32_t J0 = 0;
    double J1 = 1;
    ObjectModel object;
    AtmosphereModel atmosphere;
    double transmission = 1.0; // atmospheric transmission in use

    // Derived gain and compensation, as a radiometric reader forms them from the same inputs.
    double Gain() const;
    double Compensation() const;

    // The raw value an object at t kelvin produces, chosen so that the reader's signal-to-temperature
    // conversion with the same constants and parameters gives t back. Clamped to 0..maxValue.
    uint32_t SignalForKelvin(double t, uint32_t maxValue) const;
    // The same with Gain() and Compensation() formed once by the caller, for a table of many temperatures.
    uint32_t SignalForKelvin(double t, uint32_t maxValue, double gain, double compensation) const;
};

// Temperature-linear counts: t / resolution, rounded, clamped to 0..maxValue.
uint32_t LinearCountsForKelvin(double t, double kelvinPerCount, uint32_t maxValue);

} // namespace camsim
