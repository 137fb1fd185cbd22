#pragma once
// The object parameters as the operator edits them, and their way into the model and the camera.
#include "radiometry/RadiometricModel.h"

class KxGenParameterArray;

namespace radiometry {

// The seven values in the units the dialog shows: temperatures in degrees Celsius, humidity in
// percent, the rest as the model holds them.
struct ObjectParameterEntries {
    double reflectedCelsius = 20.0;
    double emissivity = 1.0;
    double objectDistance = 2.0;
    double humidityPercent = 50.0;
    double atmosphericCelsius = 20.0;
    double opticsCelsius = 20.0;
    double opticsTransmission = 1.0;
    bool operator==(const ObjectParameterEntries&) const = default;
};

ObjectParameterEntries EntriesFromModel(const ObjectParameters& parameters);

// Takes the entries into the model as one change (without recomputing): readers see the old
// parameters or the new ones, never a mix.
void ApplyEntries(RadiometricModel& model, const ObjectParameterEntries& entries);

// Writes the model's object parameters to the camera of `cameraFamily` and recomputes the derived
// terms when radiometry is available. A write group is sent only when every feature of it exists
// as a float; a family-2 camera gets the atmospheric transmission the model computes instead of
// distance and humidity. Write results are not examined.
void WriteObjectParameters(RadiometricModel& model, KxGenParameterArray& parameters, int cameraFamily);

} // namespace radiometry
