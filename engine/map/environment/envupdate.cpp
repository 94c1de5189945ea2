// The environment's per-frame update: region weights around the focus
// point, the blend of their values with the global record, and putting the
// result into effect (post-processing, fog and haze, wind, lights, water).
#include <cmath>
#include <cstring>

#include "base/os/oserr.h"
#include "engine/gr/gr.h"
#include "engine/gr/grpostproc.h"
#include "engine/map/environment/envcloud.h"
#include "engine/map/environment/envdata.h"
#include "engine/map/environment/envskydome.h"
#include "engine/map/environment/fireworks.h"
#include "engine/model/model.h"

namespace {

// Time base of the gusts, shared by all environments. It advances only in updates that recompute
// the wind.
float s_windClock;

// Returns 0 for zero, negative and NaN input, so scaling a zero-length vector by the result leaves
// it zero.
float FastRecipSqrt(float value) {
    if (!(value > 0))
        return 0;
    MathFastRecipSqrt(&value);
    return value;
}

// Clamps negative sums to 0 and rounds to the nearest byte. The assertion allows values below
// 255.5 because those still round to 255. The text names the channel in its message.
uint8_t RoundByte(float channel, const char* text) {
    ASSERT_TEXT(channel < 255.5f, text);
    return static_cast<uint8_t>(std::lround(channel < 0 ? 0.0f : channel));
}

// Sums a colour's channels in float and rounds once, in Get(), after dividing by the total weight.
// A channel of 200 at 0.25 and 100 at 0.75 gives 50 + 75 = 125. The weight passed to Get() must
// not be 0.
struct ColorSum {
    float b = 0, g = 0, r = 0;
    void Add(const EnvBgr& c, float w) {
        b += c.b * w;
        g += c.g * w;
        r += c.r * w;
    }
    EnvBgr Get(float w) const {
        return {RoundByte(b / w, "color.b < 255.5"), RoundByte(g / w, "color.g < 255.5"),
                RoundByte(r / w, "color.r < 255.5")};
    }
};

// Does the same for a packed colour. Channel i is the byte at bit 8 * i, so the order is blue,
// green, red, alpha, which TEXT has to follow.
struct ArgbSum {
    float c[4] = {0, 0, 0, 0};
    void Add(uint32_t argb, float w) {
        for (int i = 0; i < 4; ++i)
            c[i] += static_cast<float>((argb >> (8 * i)) & 0xFF) * w;
    }
    uint32_t Get(float w) const {
        static const char* const TEXT[4] = {"color.b < 255.5", "color.g < 255.5", "color.r < 255.5",
                                            "color.a < 255.5"};
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i)
            out |= uint32_t(RoundByte(c[i] / w, TEXT[i])) << (8 * i);
        return out;
    }
};

// Weighted sums for the blended parts of a record, each with its own total weight. The array
// positions are a private agreement between the add methods and the divisions in EnvBlend, so both
// have to change together.
struct Accumulators {
    float gradeW = 0, gradeF[3] = {0, 0, 0};
    ColorSum tint;
    float fogW = 0, fogF[4] = {0, 0, 0, 0};
    ColorSum fog;
    float lightW = 0, lightF[2] = {0, 0};
    ColorSum ambient, sun;
    float skyW = 0, skyF[6] = {0, 0, 0, 0, 0, 0};
    float waterW = 0, waterF[9] = {0};
    ArgbSum water1, water2;
    float windW = 0, windF[4] = {0, 0, 0, 0};

    void Grade(const EnvValues& v, float w) {
        gradeW += w;
        gradeF[0] += v.saturation * w;
        gradeF[1] += v.tintWeight * w;
        gradeF[2] += v.tintValue * w;
        tint.Add(v.tintColor, w);
    }
    void Fog(const EnvValues& v, float w) {
        fogW += w;
        fogF[0] += v.fogStart * w;
        fogF[1] += v.fogEnd * w;
        fogF[2] += v.hazeStart * w;
        fogF[3] += v.hazeEnd * w;
        fog.Add(v.fogColor, w);
    }
    void Light(const EnvValues& v, float w) {
        lightW += w;
        lightF[0] += v.ambientIntensity * w;
        lightF[1] += v.sunIntensity * w;
        ambient.Add(v.ambientColor, w);
        sun.Add(v.sunColor, w);
    }
    void Sky(const EnvValues& v, float w) {
        skyW += w;
        // This order is read back by index in EnvBlend: dome scale first, sun size last.
        const float f[6] = {v.skyDomeScale, v.skyHazeOffset, v.skyHazeDistance, v.skyScroll1, v.skyScroll2, v.sunSize};
        for (int i = 0; i < 6; ++i)
            skyF[i] += f[i] * w;
    }
    void Water(const EnvValues& v, float w) {
        waterW += w;
        for (int i = 0; i < 9; ++i)
            waterF[i] += v.waterValues[i] * w;
        water1.Add(v.waterColor1, w);
        water2.Add(v.waterColor2, w);
    }
    void Wind(const EnvValues& v, float w) {
        windW += w;
        windF[0] += v.windAzimuth * w;
        windF[1] += v.windElevation * w;
        windF[2] += v.windGust * w;
        windF[3] += v.windSpeed * w;
    }
};

// Squared distance from (x, y) to the segment p..q.
float EnvUpdateSegmentDistanceSq(const MathVec2& p, const MathVec2& q, float x, float y) {
    const float dx = q.x - p.x, dy = q.y - p.y;
    const float len2 = dx * dx + dy * dy;
    // Projects the point onto the line through p and q as a fraction of the segment. A segment of
    // zero length uses p itself, which avoids dividing by 0.
    float t = len2 > 0 ? ((x - p.x) * dx + (y - p.y) * dy) / len2 : 0.0f;
    // Clamping makes points beyond an end measure to that end.
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    const float ex = p.x + t * dx - x, ey = p.y + t * dy - y;
    return ex * ex + ey * ey;
}

// The truncated cross product of the winding rule, kept in range.
long long EnvUpdateCross(const MathVec2& p, const MathVec2& q, float x, float y) {
    const double c = double(q.x - p.x) * double(y - p.y) - double(x - p.x) * double(q.y - p.y);
    // NaN coordinates count as lying on the line, so the edge adds nothing to the winding.
    if (!(c == c))
        return 0;
    // Converting a double outside the range of long long is undefined, and the caller looks only
    // at the sign, so huge values shrink to 1 or -1.
    if (c > 4e18)
        return 1;
    if (c < -4e18)
        return -1;
    return static_cast<long long>(c);
}

}  // namespace

// Tells whether a point is inside a region and how strongly it counts, from 0 to 1. A region
// without points is a circle around its centre, otherwise it is a closed polygon. When the result
// is false, weight is left unwritten.
bool EnvRegionWeight(const EnvRecord& region, float x, float y, float* weight) {
    const EnvValues& v = region.v;
    if (region.points.empty()) {
        const float dx = x - v.centerX, dy = y - v.centerY;
        const float d2 = dx * dx + dy * dy;
        // Written as a negation so that a NaN distance counts as outside.
        if (!(d2 <= v.outerRadiusSq))
            return false;
        // Between the radii the weight falls linearly in squared distance. With radii 100 and 200,
        // a point at 150 gets (40000 - 22500) / 30000 = 0.583.
        if (d2 < v.innerRadiusSq)
            *weight = 1.0f;
        else if (v.outerRadiusSq > v.innerRadiusSq)
            *weight = (v.outerRadiusSq - d2) / (v.outerRadiusSq - v.innerRadiusSq);
        else
            *weight = 0.0f;  // equal radii: full inside, nothing from the radius on
        return true;
    }
    const std::vector<MathVec2>& pts = region.points;
    int winding = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        const MathVec2& p = pts[i];
        // The modulo joins the last point to the first.
        const MathVec2& q = pts[(i + 1) % pts.size()];
        const long long c = EnvUpdateCross(p, q, x, y);
        // An upward edge with the point on its left adds one, a downward edge with the point on
        // its right takes one away. The half-open y ranges keep a vertex at exactly this height
        // from being counted for both of its edges.
        if (p.y <= y && y < q.y && c > 0)
            ++winding;
        else if (q.y <= y && y < p.y && c < 0)
            --winding;
    }
    if (winding == 0)
        return false;
    // No fade band: full weight everywhere inside. The division further down also relies on this
    // exit.
    if (v.innerRadiusSq == 0) {
        *weight = 1.0f;
        return true;
    }
    // The closing edge gives the starting value, and the loop covers the others.
    float nearest = EnvUpdateSegmentDistanceSq(pts.back(), pts.front(), x, y);
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const float d = EnvUpdateSegmentDistanceSq(pts[i], pts[i + 1], x, y);
        if (d < nearest)
            nearest = d;
    }
    // For a polygon the inner radius is the width of the fade band inside its border. With a width
    // of 100, a point 50 from the nearest edge gets 2500 / 10000 = 0.25.
    const float w = nearest / v.innerRadiusSq;
    *weight = w < 1.0f ? w : 1.0f;
    return true;
}

// Collects the regions around (x, y), weights them and writes one blended set of values to out. It
// also refills env->cloudWeights and env->skyWeights, which EnvUpdate hands on to the cloud layer
// and the sky. Names in out are borrowed from the records.
void EnvBlend(Environment* env, float x, float y, EnvValues* out) {
    // One scratch list reused by all calls, so the blend must not run on two threads at once.
    static std::vector<EnvRecord*>* s_candidates = new std::vector<EnvRecord*>;
    env->cloudWeights.clear();
    env->skyWeights.clear();
    EnvPartitionQuery(env, x, y, s_candidates);
    const EnvRecord& global = env->global;
    const EnvValues& g = global.v;
    const EnvRecord* cloudBest = &global;
    const EnvRecord* skyBest = &global;
    const EnvRecord* waterBest = &global;
    // Starting below 0 lets an overriding region win over the global record even at weight 0. On a
    // tie the earlier candidate stays.
    float cloudW = -1.0f, skyW = -1.0f, waterW = -1.0f;
    float total = 0;
    Accumulators acc;
    for (const EnvRecord* region : *s_candidates) {
        float w;
        // EnvRegionWeight sets w only when it returns true, so nothing may read w before this
        // check.
        if ((region->tag && region->tag->disabled) || !EnvRegionWeight(*region, x, y, &w))
            continue;
        const EnvValues& r = region->v;
        const uint32_t flags = r.overrideFlags;
        if (w > cloudW && (flags & ENV_PART_CLOUD)) {
            cloudBest = region;
            cloudW = w;
        }
        if (w > skyW && (flags & ENV_PART_SKY)) {
            skyBest = region;
            skyW = w;
        }
        if (w > waterW && (flags & ENV_PART_WATER)) {
            waterBest = region;
            waterW = w;
        }
        // A region that does not override the part passes its weight to key -1, which can
        // therefore occur more than once in the list.
        env->cloudWeights.push_back({(flags & ENV_PART_CLOUD) ? region->index : -1, w});
        env->skyWeights.push_back({(flags & ENV_PART_SKY) ? region->index : -1, w});
        total += w;
        // Such a region also adds the global values at its weight, so all parts see the same
        // total.
        acc.Grade((flags & ENV_PART_GRADE) ? r : g, w);
        acc.Fog((flags & ENV_PART_FOG) ? r : g, w);
        acc.Light((flags & ENV_PART_LIGHT) ? r : g, w);
        acc.Sky((flags & ENV_PART_SKY) ? r : g, w);
        acc.Water((flags & ENV_PART_WATER) ? r : g, w);
        acc.Wind((flags & ENV_PART_WIND) ? r : g, w);
    }
    // The global record fills what the regions leave open: 0.3 and 0.2 leave it 0.5. At 1 or above
    // the weights are normalised instead, so 1 and 0.5 become 0.667 and 0.333.
    if (total < 1.0f) {
        env->cloudWeights.push_back({-1, 1.0f - total});
        env->skyWeights.push_back({-1, 1.0f - total});
    } else {
        for (auto& item : env->cloudWeights)
            item.second /= total;
        for (auto& item : env->skyWeights)
            item.second /= total;
    }
    EnvValues& b = *out;
    // Fields that are not set below keep the global record's value.
    b = g;
    // The same fill-up for the sums. It also keeps the divisors from being 0: with no region in
    // range the global record enters with weight 1.
    if (acc.gradeW < 1.0f)
        acc.Grade(g, 1.0f - acc.gradeW);
    b.saturation = acc.gradeF[0] / acc.gradeW;
    b.tintWeight = acc.gradeF[1] / acc.gradeW;
    b.tintValue = acc.gradeF[2] / acc.gradeW;
    b.tintColor = acc.tint.Get(acc.gradeW);
    if (acc.fogW < 1.0f)
        acc.Fog(g, 1.0f - acc.fogW);
    b.fogStart = acc.fogF[0] / acc.fogW;
    b.fogEnd = acc.fogF[1] / acc.fogW;
    b.hazeStart = acc.fogF[2] / acc.fogW;
    b.hazeEnd = acc.fogF[3] / acc.fogW;
    b.fogColor = acc.fog.Get(acc.fogW);
    if (acc.lightW < 1.0f)
        acc.Light(g, 1.0f - acc.lightW);
    b.ambientIntensity = acc.lightF[0] / acc.lightW;
    b.sunIntensity = acc.lightF[1] / acc.lightW;
    b.ambientColor = acc.ambient.Get(acc.lightW);
    b.sunColor = acc.sun.Get(acc.lightW);
    if (acc.skyW < 1.0f)
        acc.Sky(g, 1.0f - acc.skyW);
    b.skyDomeScale = acc.skyF[0] / acc.skyW;
    b.skyHazeOffset = acc.skyF[1] / acc.skyW;
    b.skyHazeDistance = acc.skyF[2] / acc.skyW;
    b.skyScroll1 = acc.skyF[3] / acc.skyW;
    b.skyScroll2 = acc.skyF[4] / acc.skyW;
    b.sunSize = acc.skyF[5] / acc.skyW;
    if (acc.waterW < 1.0f)
        acc.Water(g, 1.0f - acc.waterW);
    for (int i = 0; i < 9; ++i)
        b.waterValues[i] = acc.waterF[i] / acc.waterW;
    b.waterColor1 = acc.water1.Get(acc.waterW);
    b.waterColor2 = acc.water2.Get(acc.waterW);
    if (acc.windW < 1.0f)
        acc.Wind(g, 1.0f - acc.windW);
    b.windAzimuth = acc.windF[0] / acc.windW;
    b.windElevation = acc.windF[1] / acc.windW;
    b.windGust = acc.windF[2] / acc.windW;
    b.windSpeed = acc.windF[3] / acc.windW;

    // Clouds are not averaged. The strongest overriding region supplies the whole set, so
    // altitude, texture and tiling belong together.
    const EnvValues& c = cloudBest->v;
    b.cloudOpacity = c.cloudOpacity;
    b.cloudFade = c.cloudFade;
    b.cloudAltitude = c.cloudAltitude;
    b.cloudTiling = c.cloudTiling;
    b.cloudScrollSpeed = c.cloudScrollSpeed;
    b.cloudTexture = c.cloudTexture;
    b.sunTexture = skyBest->v.sunTexture;
    const EnvValues& w = waterBest->v;
    b.waterMode = w.waterMode;
    b.waterFlags = w.waterFlags;
    b.waterLevel = w.waterLevel;
    // A water record without a texture name leaves the global record's name in place.
    if (w.waterTexture1)
        b.waterTexture1 = w.waterTexture1;
    if (w.waterTexture2)
        b.waterTexture2 = w.waterTexture2;
}

// Blends the values at the focus point and passes them to the subsystems, comparing with those of
// the last update to leave out unchanged fog, haze, wind and water textures. The order matters:
// the wind direction is settled before clouds and water use it, and the light before the sky and
// the water's sun direction.
void EnvUpdate(Environment* env, MapWater* water, float elapsed, const MathVec3& focus,
               const MathVec3& viewDirection) {
    if (env->show)
        FireworksUpdate(env->show, elapsed, focus, viewDirection);
    EnvValues b;
    EnvBlend(env, focus.x, focus.y, &b);
    // A reference, not a copy, so env->applied must stay untouched until the end of the function.
    const EnvValues& last = env->applied;
    EnvApplyColorGrading(b, elapsed);

    const float fogScale = EnvGetFogScale();
    // The fog scale is not part of the blended values, so it is remembered separately. It
    // stretches the far distance and leaves the start alone.
    if (fogScale != env->fogScaleApplied || b.fogColor != last.fogColor || b.fogStart != last.fogStart ||
        b.fogEnd != last.fogEnd) {
        const GrColor fog{0xFF000000u | uint32_t(b.fogColor.r) << 16 | uint32_t(b.fogColor.g) << 8 | b.fogColor.b};
        EnvDeviceFog(&fog, b.fogStart, b.fogEnd * fogScale);
    }
    if (b.hazeStart != last.hazeStart || b.hazeEnd != last.hazeEnd)
        EnvDeviceHaze(-b.hazeStart, -b.hazeEnd);

    // A gusty wind changes with time and is recomputed at each update, a steady one just when its
    // values differ. The comparison covers four floats from windAzimuth on, so the wind fields
    // have to stay next to each other.
    if (b.windGust > 0 || std::memcmp(&b.windAzimuth, &last.windAzimuth, 4 * sizeof(float)) != 0) {
        s_windClock += elapsed;
        // Two sines of different frequency make the horizontal gust direction wander. The phase
        // offset keeps both from being 0 when the clock is: there c is 0 and a about 0.124, which
        // normalises to (0, 1).
        const float a = std::sin(3.223f * s_windClock + 0.1243123f);
        const float c = std::sin(2.223f * s_windClock);
        const float scale = FastRecipSqrt(a * a + c * c);
        const MathVec3 gust{c * scale, a * scale, 0};
        const float ce = std::cos(b.windElevation);
        const MathVec3 base{std::cos(b.windAzimuth) * ce, std::sin(b.windAzimuth) * ce, std::sin(b.windElevation)};
        // The direction is stored without the gust, so clouds and water follow the steady wind
        // while models sway with the gusts.
        env->windDirection = base;
        // Moves from the steady direction towards the gust: 0 keeps the former, 1 leaves the gust
        // alone.
        MathVec3 v{base.x + (gust.x - base.x) * b.windGust, base.y + (gust.y - base.y) * b.windGust,
                   base.z + (gust.z - base.z) * b.windGust};
        // Rescales the mix to the wind speed. If the two directions cancel out, the factor is 0
        // and so is the wind.
        const float n = FastRecipSqrt(v.x * v.x + v.y * v.y + v.z * v.z) * b.windSpeed;
        ModelSetWind({v.x * n, v.y * n, v.z * n});
    }

    if (env->cloud) {
        // Invalidation comes before the weights are refilled, so the update that follows rebuilds
        // from the current records.
        if (env->cloudStale)
            CloudLayerInvalidate(env->cloud);
        CloudLayerClearWeights(env->cloud);
        for (const auto& pair : env->cloudWeights)
            CloudLayerAddWeight(env->cloud, pair.first, pair.second);
        CloudLayerUpdate(env->cloud, elapsed, env->windDirection);
    }
    env->cloudStale = 0;

    // Needs the previous values as well as the new ones, so it must run before env->applied is
    // overwritten.
    EnvLightUpdate(&env->light, viewDirection, EnvLightValuesOf(last), EnvLightValuesOf(b));

    if (env->sky) {
        if (env->skyStale)
            SkyInvalidate(env->sky);
        SkyClearWeights(env->sky);
        for (const auto& pair : env->skyWeights)
            SkyAddWeight(env->sky, pair.first, pair.second);
        SkyUpdate(env->sky, elapsed, env, b);
    }
    env->skyStale = 0;

    // Names are compared by pointer. A missing name is sent as an empty string.
    if (b.waterTexture1 != last.waterTexture1)
        MapWaterSetPatternFile(water, b.waterTexture1 ? b.waterTexture1 : L"");
    if (b.waterTexture2 != last.waterTexture2)
        MapWaterSetPerturbationFile(water, b.waterTexture2 ? b.waterTexture2 : L"");
    const MathVec3 sun = EnvLightGetDirection(&env->light);
    const uint8_t sunColor[3] = {static_cast<uint8_t>(std::lround(b.sunColor.r * b.sunIntensity)),
                                 static_cast<uint8_t>(std::lround(b.sunColor.g * b.sunIntensity)),
                                 static_cast<uint8_t>(std::lround(b.sunColor.b * b.sunIntensity))};
    float parameters[15];
    // Layout of the block: 0 water level, 1 far distance, 2 to 10 the nine water values, 11 and 12
    // the horizontal wind direction, 13 and 14 the two colours.
    parameters[0] = b.waterLevel;
    parameters[1] = ENV_FAR_DISTANCE;
    std::memcpy(parameters + 2, b.waterValues, sizeof b.waterValues);
    // Brings the horizontal part of the wind back to unit length. A purely vertical wind gives 0
    // for both components.
    const float h = FastRecipSqrt(env->windDirection.x * env->windDirection.x +
                                  env->windDirection.y * env->windDirection.y);
    parameters[11] = env->windDirection.x * h;
    parameters[12] = env->windDirection.y * h;
    // The packed colours keep their bit patterns in the float slots. Converting them to numbers
    // would lose that.
    std::memcpy(parameters + 13, &b.waterColor1, 4);
    std::memcpy(parameters + 14, &b.waterColor2, 4);
    MapWaterUpdate(water, elapsed, focus, sun, sunColor, parameters, &env->waterState);

    // Comes last because last refers to this object. EnvRender draws the sky from these values
    // until the next update.
    env->applied = b;
    env->fogScaleApplied = fogScale;
}

// Appends the models in the order clouds, sky, fireworks. The sky uses the values stored by the
// latest EnvUpdate, so an update should come before the first render. A null environment draws
// nothing.
void EnvRender(Environment* env, const MathVec3& camera, TArray<HGrModel>* models) {
    if (!env)
        return;
    if (env->cloud)
        CloudLayerRender(env->cloud, camera, models);
    if (env->sky)
        SkyRender(env->sky, env->applied, models);
    // The fireworks show draws while the override runs.
    if (env->show)
        FireworksRender(env->show, models);
}
