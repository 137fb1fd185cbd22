#include "camsim/Scene.h"

namespace camsim {

Scene Scene::Default()
{
    Scene s;
    s.backgroundKelvin = kBackgroundKelvin;
    s.backgroundGradient = 1.0;
    s.noise = true;

    SceneObject hot;
    hot.kelvin = kHotKelvin;
    hot.units = SceneUnits::Image;
    hot.x = 0.5;
    hot.y = 0.5;
    hot.radius = 1.0 / 6.0;
    hot.minRadius = 4.0;
    hot.softEdge = 0.5;
    s.objects.push_back(hot);

    SceneObject cold;
    cold.kelvin = kColdKelvin;
    cold.units = SceneUnits::Image;
    cold.x = 0.5;
    cold.y = 0.5;
    cold.radius = 0.1;
    cold.minRadius = 2.0;
    cold.orbitRadius = 0.36;
    cold.orbitSeconds = 40.0;
    s.objects.push_back(cold);
    return s;
}

Scene Scene::Still(double backgroundKelvin)
{
    Scene s;
    s.backgroundKelvin = backgroundKelvin;
    return s;
}

Scene& Scene::AddRectangle(double kelvin, int left, int top, int width, int height)
{
    SceneObject o;
    o.shape = SceneObject::Shape::Rectangle;
    o.kelvin = kelvin;
    o.x = left + width / 2.0;
    o.y = top + height / 2.0;
    o.width = width;
    o.height = height;
    objects.push_back(o);
    return *this;
}

Scene& Scene::AddDisc(double kelvin, double x, double y, double radius)
{
    SceneObject o;
    o.kelvin = kelvin;
    o.x = x;
    o.y = y;
    o.radius = radius;
    objects.push_back(o);
    return *this;
}

} // namespace camsim
