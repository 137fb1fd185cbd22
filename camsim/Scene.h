#pragma once

// The thermal scene a simulated camera looks at, in kelvin: a background and objects (discs and
// rectangles), each still or circling about a point. A plain value: build one, hand it to the
// camera before it starts or while it streams, and it renders the scene from the next frame on.

#include <vector>

namespace camsim {

// Temperatures of the default scene.
constexpr double kBackgroundKelvin = 295.0;
constexpr double kHotKelvin = 340.0;
constexpr double kColdKelvin = 270.0;

// The temperatures a camera renders, in steps of 0.01 K; a scene's temperatures are clamped to them.
constexpr double kSceneMinKelvin = 200.0;
constexpr double kSceneMaxKelvin = 800.0;

// How an object's position and size are given.
enum class SceneUnits {
    Pixels, // columns and rows of the image, from its top-left corner (before a camera's flip)
    Image,  // fractions of the image: x and widths of its width; y, heights and radii of its pixel rows
};

struct SceneObject {
    enum class Shape { Disc, Rectangle };

    Shape shape = Shape::Disc;
    double kelvin = kBackgroundKelvin;
    SceneUnits units = SceneUnits::Pixels;
    double x = 0; // centre; for a moving object, the centre of its orbit
    double y = 0;
    double radius = 0;    // disc: covers the pixels whose centres lie within the radius
    double minRadius = 0; // disc, in pixels: the radius never falls below this on a small image
    double width = 0;     // rectangle
    double height = 0;
    // Beyond the edge the object blends into what lies beneath it, linearly over this fraction of its
    // radius (disc) or of its smaller half-side (rectangle); 0 for a hard edge.
    double softEdge = 0;
    // Motion: the centre circles orbitRadius (in the units of radius) around (x, y), one turn in
    // orbitSeconds, starting orbitPhase radians from the right and turning towards the bottom.
    double orbitRadius = 0;
    double orbitSeconds = 0;
    double orbitPhase = 0;

    bool Moves() const { return orbitRadius != 0 && orbitSeconds > 0; }
};

struct Scene {
    double backgroundKelvin = kBackgroundKelvin;
    double backgroundGradient = 0;    // kelvin from the top row to the bottom row, about backgroundKelvin
    bool noise = false;               // sensor noise of 0.03 K standard deviation
    std::vector<SceneObject> objects; // painted in order: a later object covers an earlier one

    // What the demo shows: a 295 K background, 1 K cooler at the top than at the bottom; a 340 K disc
    // with a soft edge over the centre; a 270 K disc circling it once in 40 s; sensor noise.
    static Scene Default();
    // A uniform background without objects and without noise: every pixel shows backgroundKelvin.
    static Scene Still(double backgroundKelvin);

    // Still objects with hard edges, in pixels. The rectangle covers columns left to left + width - 1
    // and rows top to top + height - 1; the disc the pixels whose centres lie within radius of
    // (x, y), so a disc about (c + 0.5, r + 0.5) is centred on pixel (c, r).
    Scene& AddRectangle(double kelvin, int left, int top, int width, int height);
    Scene& AddDisc(double kelvin, double x, double y, double radius);
};

} // namespace camsim
