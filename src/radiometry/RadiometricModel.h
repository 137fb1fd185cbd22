#pragma once
// Conversion between camera signal and object temperature.
//
// RadiometricState is a plain value: the camera's calibration constants, the scene description,
// the atmosphere coefficients and the three derived terms (transmission, gain, compensation).
// Every conversion is a const function of one state, so a caller that converts many values takes
// one snapshot and works on it without further locking.
//
// RadiometricModel owns the current state and shares it between threads: writers (window thread,
// camera notification thread) change it under a mutex, readers (window thread, acquisition
// thread) convert under the same mutex or copy a snapshot out. The mutex is never held across a
// camera access, so a slow or dead camera cannot stall a reader.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

class KxGenParameterArray;

// Unit code of a temperature inside the conversions.
enum class TemperatureUnit : int { Kelvin = 1, Celsius = 2, Fahrenheit = 3 };

// The temperature unit behind a presentation unit (0 Signal, 1 Celsius, 2 Fahrenheit, 3 Kelvin).
// Signal maps to kelvin: a value shown as signal never passes through a temperature conversion.
TemperatureUnit TemperatureUnitForPresentation(int presentationUnit);

// Natural logarithm for A > 0 through a short polynomial in the mantissa; absolute error below
// 3e-8 for normal doubles. Used by the gain-offset conversion, which runs per measured value.
double FastLn(double a);

// Calibration constants of the connected camera. R, B, F and O start at zero: before a camera
// has provided them every signal converts to 0 K.
struct PlanckConstants {
    std::int32_t R = 0;  // radiance scale, signal units
    double B = 0.0;      // spectral constant, kelvin
    double F = 0.0;      // dimensionless
    double O = 0.0;      // signal offset, offset form (family 2)
    std::int32_t J0 = 0; // signal offset, gain-offset form (families 0, 1, 3)
    double J1 = 1.0;     // signal gain, gain-offset form
    bool operator==(const PlanckConstants&) const = default;
};

// The scene, in kelvin, metres and fractions.
struct ObjectParameters {
    double emissivity = 1.0;
    double objectDistance = 2.0;
    double atmosphericTemperature = 293.15;
    double reflectedTemperature = 293.15;
    double extOpticsTemperature = 293.15;
    double extOpticsTransmission = 1.0;
    double relativeHumidity = 0.5;
    bool operator==(const ObjectParameters&) const = default;
};

// Gain-mode constants of the connected camera: a reference temperature in kelvin and a reference
// scale, written with the Planck constants into radiometric files. A family-2 camera changes them
// with its gain mode (573 and 1542 for high gain, and at start; 303 and 150 for low gain); they
// live here so that a reader gets them together with the constants they belong to.
struct GainReference {
    double first = 573.0;
    double second = 1542.0;
    bool operator==(const GainReference&) const = default;
};

// Coefficients of the two-band atmospheric transmission model. These defaults are also the
// values that family-2 cameras always use.
struct AtmosphereConstants {
    double X = 1.9;
    double alpha1 = 0.006569;
    double alpha2 = 0.01262;
    double beta1 = -0.002276;
    double beta2 = -0.00667;
    bool operator==(const AtmosphereConstants&) const = default;
};

struct RadiometricState {
    PlanckConstants planck;
    GainReference gainReference;
    ObjectParameters object;
    AtmosphereConstants atmosphere;

    // Derived terms, written only by Recompute (the model recomputes them when it is created).
    double transmission = 1.0; // atmospheric transmission, 0.4 .. 1
    double gain = 1.0; // 1 / (emissivity * transmission * optics transmission), or that product when not positive
    double compensation = 0.0; // radiance added by reflection, air and optics, in object-scaled signal units

    int cameraFamily = 0;                    // 2 selects the offset form, any other the gain-offset form
    bool radiometryAvailable = false;        // set once constants were read from a camera
    bool temperatureLinearAvailable = false; // family 2 only: selects the 0.4 K / 0.04 K resolutions
    int refreshCountdown = 0;                // status ticks on which the constants are still re-read

    // Radiance of a body at t kelvin, in signal units; 0 when t <= 0 or exp(B/t) would overflow.
    double Radiance(double t) const;
    // Atmospheric transmission for the current distance, humidity and air temperature, validated
    // into 0.4 .. 1.
    double ComputeAtmosphericTransmission() const;
    // Recomputes transmission, gain and compensation from the inputs above.
    void Recompute();

    // Signal to kelvin in the form of the camera family (family 2: the single-precision result
    // widened to double).
    double SignalToKelvin(std::uint16_t signal) const;
    // Gain-offset form (families 0, 1, 3), double precision, FastLn.
    double SignalToKelvinGainOffset(std::uint16_t signal) const;
    // Offset form (family 2): std::log in double precision, delivered in single precision.
    float SignalToKelvinOffset(std::uint16_t signal) const;

    // Integer signal that an object at t kelvin produces, in the form of the camera family.
    std::int32_t KelvinToSignal(double t) const;
    std::int32_t KelvinToSignalGainOffset(double t) const;
    std::int32_t KelvinToSignalOffset(double t) const;

    // Temperature-linear pixel values (irFormat 1: 0.1 K, 2: 0.01 K per count; 0.4 K and 0.04 K on
    // a family-2 camera with temperature-linear output). Computed in single precision as the
    // status texts need. Any format other than 2 is taken at the coarse resolution.
    float LinearCountsToKelvin(std::int64_t count, int irFormat) const;
    std::int32_t KelvinToLinearCounts(double t, int irFormat) const;
};

double ToKelvin(double value, TemperatureUnit unit);
double FromKelvin(double kelvin, TemperatureUnit unit);

class RadiometricModel {
public:
    // Which items of the connect-time load to run. Family 2 reads its constants early, inside the
    // family configuration (ConstantsOnly), and the rest afterwards (AllButConstants).
    enum class LoadPart { All, ConstantsOnly, AllButConstants };

    RadiometricModel(); // the start values, with the derived terms computed from them
    RadiometricModel(const RadiometricModel&) = delete;
    RadiometricModel& operator=(const RadiometricModel&) = delete;

    // A consistent copy of the whole state, for batches of conversions.
    RadiometricState Snapshot() const;
    // Changes several fields (and recomputes, if wanted) as one step: readers see the state
    // before or after the whole change, never a part of it. change(RadiometricState&) must not
    // touch the camera or the model itself.
    template<typename F> void Update(F&& change) { Modify(std::forward<F>(change)); }

    // --- Camera access (window thread, camera notification thread) ---
    // Reads the constants and object parameters of a newly connected camera in groups; a group
    // whose features are not all present with their type keeps its values. Records the family.
    void LoadFromCamera(const KxGenParameterArray& parameters, int cameraFamily, LoadPart part = LoadPart::All);
    // One status tick: while radiometry is available and the countdown is above zero, re-reads
    // the calibration constants, recomputes and counts down.
    void RefreshConstantsTick(const KxGenParameterArray& parameters);
    // A camera feature changed: when it is one of the object parameters, reads its value into
    // the model and recomputes. Returns whether the name was one of them.
    bool ApplyObjectParameterUpdate(const KxGenParameterArray& parameters, const std::string& featureName);

    // --- Derived terms ---
    void Recompute();
    double ComputeAtmosphericTransmission() const;
    double Radiance(double t) const;

    // --- Conversions, each on one consistent state ---
    double SignalToKelvin(std::uint16_t signal) const;
    double SignalToKelvinGainOffset(std::uint16_t signal) const;
    float SignalToKelvinOffset(std::uint16_t signal) const;
    std::int32_t KelvinToSignal(double t) const;
    float LinearCountsToKelvin(std::int64_t count, int irFormat) const;
    std::int32_t KelvinToLinearCounts(double t, int irFormat) const;
    static double ToKelvin(double value, TemperatureUnit unit) { return ::ToKelvin(value, unit); }
    static double FromKelvin(double kelvin, TemperatureUnit unit) { return ::FromKelvin(kelvin, unit); }

    // --- Readers ---
    PlanckConstants GetPlanckConstants() const;
    GainReference GetGainReference() const;
    ObjectParameters GetObjectParameters() const;
    AtmosphereConstants GetAtmosphereConstants() const;
    double Transmission() const;
    double Gain() const;
    double Compensation() const;
    int CameraFamily() const;
    bool RadiometryAvailable() const;
    bool TemperatureLinearAvailable() const;
    int RefreshCountdown() const;

    // --- Setters; none of them recomputes (callers run Recompute when the derived terms must follow) ---
    void SetObjectParameters(const ObjectParameters& parameters);
    void SetEmissivity(double value);
    void SetObjectDistance(double metres);
    void SetAtmosphericTemperature(double kelvin);
    void SetReflectedTemperature(double kelvin);
    void SetExtOpticsTemperature(double kelvin);
    void SetExtOpticsTransmission(double value);
    void SetRelativeHumidity(double fraction);
    void SetPlanckConstants(const PlanckConstants& constants);
    void SetR(std::int32_t r);
    void SetB(double b);
    void SetF(double f);
    void SetO(double o);
    // R, B, F and O in one step, as a range change re-reads them: readers never see a mix.
    void SetRBFO(std::int32_t r, double b, double f, double o);
    void SetAtmosphereConstants(const AtmosphereConstants& constants);
    void SetGainReference(const GainReference& reference);
    void SetCameraFamily(int cameraFamily);
    void SetTemperatureLinearAvailable(bool available);
    void SetRadiometryAvailable(bool available);
    void SetRefreshCountdown(int ticks);

private:
    template<typename F> void Modify(F&& change)
    {
        std::lock_guard lock(mutex);
        change(state);
    }
    template<typename F> auto Read(F&& read) const
    {
        std::lock_guard lock(mutex);
        return read(state);
    }

    mutable std::mutex mutex; // protects state; held only for copies, conversions and Recompute
    RadiometricState state;
};
