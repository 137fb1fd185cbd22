#pragma once
// Value types the main window shares with the camera-control and measurement code.

// The connected camera's family (0 to 3), chosen at connect.
using CameraFamily = int;

// What a pixel value means.
enum IrFormat : int {
    IrFormatSignal = 0,     // raw detector signal
    IrFormatLinear01K = 1,  // temperature-linear, 0.1 K per count (0.4 K on family 2)
    IrFormatLinear001K = 2, // temperature-linear, 0.01 K per count (0.04 K on family 2)
};

// Unit of every shown value and of typed scale limits.
enum PresentationUnit : int {
    PresentationSignal = 0,
    PresentationCelsius = 1,
    PresentationFahrenheit = 2,
    PresentationKelvin = 3,
};
