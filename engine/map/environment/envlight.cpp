// The environment light: the sun in the global light set and in the sun
// zone, and a white fill light in the camera zone that follows the view.
#include <cmath>

#include "base/os/oserr.h"
#include "base/rtl/handle.h"
#include "engine/map/environment/envdata.h"

namespace {

// Keeps two copies of the sun, one in the global light set and one in zone1, plus a white fill
// light in zone0 at 0.35 of the sun's intensity. Init creates the lights and zones, update then
// sends only the sun values that differ from the last ones, and destroy closes the handles. The
// fill light's direction is the exception: it follows the view on each update.
constexpr float CAMERA_SHARE = 0.35f;
constexpr float CAMERA_ANGLE = 1.0471976f;  // pi / 3
const uint8_t WHITE[3] = {0xFF, 0xFF, 0xFF};

void Rgb(const EnvBgr& c, uint8_t out[3]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

// The angle is in radians and turns in the x-z plane: 0 gives (1, 0, 0), pi / 2 gives (0, 0, 1).
MathVec3 SunDirection(float angle) {
    return {std::cos(angle), 0.0f, std::sin(angle)};
}

// Sets ambient and direction only; the sun's own colour and intensity are given when the light is
// created.
void SetSun(HGrLight light, const EnvLightValues& v, const MathVec3& direction) {
    uint8_t rgb[3];
    Rgb(v.ambientColor, rgb);
    GrLightSetAmbient(light, rgb, v.ambientIntensity);
    GrLightSetDirection(light, &direction, false);
}

}  // namespace

// Turns the reversed view direction by 60 degrees about the horizontal axis at right angles to the
// view. For a view of (0, 1, 0) the axis is (1, 0, 0) and the result about (0, -0.5, 0.87).
MathVec3 EnvCameraLightDirection(const MathVec3& f) {
    const MathVec3 v{-f.x, -f.y, -f.z};
    float len = f.y * f.y + f.x * f.x;
    // Without a horizontal part there is no axis to normalise; the negated test also catches NaN.
    if (!(len > 0))
        return v;  // a vertical view: the light comes from the eye
    MathFastRecipSqrt(&len);
    const MathVec3 a{f.y * len, -f.x * len, 0.0f};
    const float c = std::cos(CAMERA_ANGLE), s = std::sin(CAMERA_ANGLE), t = 1 - c;
    MathVec3 out;
    out.x = (a.x * a.x * t + c) * v.x + (a.x * a.y * t + s * a.z) * v.y + (a.x * a.z * t - s * a.y) * v.z;
    out.y = (a.x * a.y * t - s * a.z) * v.x + (a.y * a.y * t + c) * v.y + (a.y * a.z * t + s * a.x) * v.z;
    out.z = (a.x * a.z * t + s * a.y) * v.x + (a.y * a.z * t - s * a.x) * v.y + (a.z * a.z * t + c) * v.z;
    return out;
}

void EnvLightInit(EnvLightState* light, const MapParams* params, const EnvLightValues& v) {
    light->sunDirection = SunDirection(v.sunAngle);
    uint8_t sun[3];
    Rgb(v.sunColor, sun);
    light->sunLight = GrLightCreate(GR_LIGHT_DIRECTIONAL, sun, v.sunIntensity);
    SetSun(light->sunLight, v, light->sunDirection);
    light->zone0 = GrLightZoneCreate(0);
    // Gets no direction here; the first update supplies it.
    light->cameraLight = GrLightCreateInZone(light->zone0, GR_LIGHT_DIRECTIONAL, WHITE, v.sunIntensity * CAMERA_SHARE);
    light->zone1 = GrLightZoneCreate(1);
    light->sunLight2 = GrLightCreateInZone(light->zone1, GR_LIGHT_DIRECTIONAL, sun, v.sunIntensity);
    SetSun(light->sunLight2, v, light->sunDirection);
    const float area[4] = {params->x0, params->y0, params->x1, params->y1};
    GrLightZoneBuild(light->zone0, area, 32);
    GrLightZoneBuild(light->zone1, area, 32);
}

// The last values must be those the lights already hold, since a difference from them is what
// triggers a send.
void EnvLightUpdate(EnvLightState* light, const MathVec3& viewDirection, const EnvLightValues& last,
                    const EnvLightValues& v) {
    light->sunDirection = SunDirection(v.sunAngle);
    // Init creates all three lights together, so the one handle stands for them all. Without it
    // only the stored sun direction changes.
    if (light->sunLight) {
        if (v.sunColor != last.sunColor || v.sunIntensity != last.sunIntensity) {
            uint8_t sun[3];
            Rgb(v.sunColor, sun);
            GrLightSetDiffuse(light->sunLight, sun, v.sunIntensity);
            GrLightSetDiffuse(light->sunLight2, sun, v.sunIntensity);
            // The fill light ignores the sun's colour but scales with its intensity, so it belongs
            // to this branch.
            GrLightSetDiffuse(light->cameraLight, WHITE, v.sunIntensity * CAMERA_SHARE);
        }
        if (v.ambientColor != last.ambientColor || v.ambientIntensity != last.ambientIntensity) {
            uint8_t ambient[3];
            Rgb(v.ambientColor, ambient);
            GrLightSetAmbient(light->sunLight, ambient, v.ambientIntensity);
            GrLightSetAmbient(light->sunLight2, ambient, v.ambientIntensity);
        }
        if (v.sunAngle != last.sunAngle) {
            GrLightSetDirection(light->sunLight, &light->sunDirection, false);
            GrLightSetDirection(light->sunLight2, &light->sunDirection, false);
        }
        const MathVec3 camera = EnvCameraLightDirection(viewDirection);
        GrLightSetDirection(light->cameraLight, &camera, false);
    }
}

// The argument is one higher than the zone field: 0 is the global set, 1 the camera's zone0, 2 the
// sun's zone1.
void EnvLightSelectZone(EnvLightState* light, uint32_t zone) {
    switch (zone) {
    case 0:
        GrLightZoneSelectGlobal();
        break;
    case 1:
        GrLightZoneSelect(light->zone0);
        break;
    case 2:
        GrLightZoneSelect(light->zone1);
        break;
    default:
        ASSERT_TEXT(false, "No valid case for switch variable 'zone'");
    }
}

MathVec3 EnvLightGetDirection(const EnvLightState* light) {
    return light->sunDirection;
}

void EnvLightDestroy(EnvLightState* light) {
    HandleCloseSafe(light->sunLight);
    HandleCloseSafe(light->zone0);
    HandleCloseSafe(light->cameraLight);
    HandleCloseSafe(light->zone1);
    HandleCloseSafe(light->sunLight2);
    *light = EnvLightState{};
}
