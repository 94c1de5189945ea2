// The compass's geometry: the disc in the frame, world and compass points,
// the centre and facing followed from frame to frame, and the texture
// transforms that turn the picture and the dial.
#include <cmath>

#include "game/ui/game/compass/cp_int.h"

// Turns a frame size into a disc rectangle, then maps points between world and compass with that
// rectangle, a centre and a rotation. CompassView is the state carried between frames; it needs
// CompassViewInit before the first CompassViewUpdate. The texture transforms take the same
// rotation, so picture and points turn together. CompassMeasure fits the frame by shrinking one
// side, never by growing one.
void CompassMeasure(float* width, float* height) {
    if (*height < COMPASS_TALL * *width)
        *width = *height / COMPASS_TALL;
    else if (*width < *height / COMPASS_TALL)
        *height = COMPASS_TALL * *width;
}

CompassLayout CompassLayoutCompute(float width, float height) {
    CompassLayout out{};
    const float tallSide = height / COMPASS_TALL;
    out.side = width < tallSide ? width : tallSide;
    out.disc.x0 = 0.0f;
    out.disc.y0 = height - out.side;
    // The exact match takes width itself, avoiding the rounding of the division. A 100 x 220 frame
    // gives x1 = 200 although side is 100.
    out.disc.x1 = height == COMPASS_TALL * width ? width : tallSide;
    out.disc.y1 = height;
    return out;
}

// The facing direction maps to +v. On a 256 square with rot (1, 0), a point 4500 east gives u = 0,
// v = 0.40625 and so y = 232. The point is returned even when it lies outside the disc.
MathVec2 CompassWorldToCompass(const MathRect& disc, MathVec2 centre, MathVec2 rot, MathVec2 world,
                               bool* inside) {
    const float k = COMPASS_DISC_RADIUS / COMPASS_RANGE;
    const float dx = (world.x - centre.x) * k;
    const float dy = (world.y - centre.y) * k;
    const float u = dx * rot.y - dy * rot.x;
    const float v = dx * rot.x + dy * rot.y;
    if (inside)
        *inside = u * u + v * v <= COMPASS_DISC_RADIUS * COMPASS_DISC_RADIUS;
    return {disc.x0 + (u + 0.5f) * (disc.x1 - disc.x0), disc.y0 + (v + 0.5f) * (disc.y1 - disc.y0)};
}

// Undoes the rotation with its transpose, which is exact only for a rot of unit length. The disc
// must have nonzero sides.
MathVec2 CompassCompassToWorld(const MathRect& disc, MathVec2 centre, MathVec2 rot, MathVec2 point) {
    const float u = (point.x - disc.x0) / (disc.x1 - disc.x0) - 0.5f;
    const float v = (point.y - disc.y0) / (disc.y1 - disc.y0) - 0.5f;
    const float k = COMPASS_RANGE / COMPASS_DISC_RADIUS;
    return {centre.x + (u * rot.y + v * rot.x) * k, centre.y + (v * rot.y - u * rot.x) * k};
}

bool CompassPointInDisc(const MathRect& disc, MathVec2 point) {
    const float w = disc.x1 - disc.x0;
    const float h = disc.y1 - disc.y0;
    if (!(w > 0.0f) || !(h > 0.0f))
        return false;
    const float u = (point.x - disc.x0) / w - 0.5f;
    const float v = (point.y - disc.y0) / h - 0.5f;
    return u * u + v * v <= COMPASS_DISC_RADIUS * COMPASS_DISC_RADIUS;
}

void CompassViewInit(CompassView* view) {
    *view = CompassView{};
    // Must follow the reset above, which would wipe it.
    view->centre.smoothTime = 0.5f;
    view->facing = {0.0f, 1.0f};
}

// A null target keeps the previous one, so an observer's centre goes on gliding towards it.
void CompassViewUpdate(CompassView* view, const MathVec2* target, bool observing, MathVec2 look, float dt) {
    if (target)
        view->centre.target = *target;
    if (observing) {
        MathSmoothDamp2(&view->centre, dt);
    } else {
        view->centre.value = view->centre.target;
    }
    const float len2 = look.x * look.x + look.y * look.y;
    // A look that is almost vertical has no usable direction; the old facing stays, and the
    // division never meets a tiny length.
    if (len2 > 0.001f) {
        const float len = std::sqrt(len2);
        view->facing = {look.x / len, look.y / len};
    }
}

MathVec2 CompassViewRotation(const CompassView& view, bool northUp) {
    return northUp ? MathVec2{0.0f, 1.0f} : view.facing;
}

// The scale applies to the basis but not to the move, so tu and tv are final offsets. The second
// row is negated, flipping v against y.
CompassTexTransform CompassTexTransformTurn(MathVec2 rot, float tu, float tv, float scale) {
    CompassTexTransform out{};
    const float basis[3][3] = {{rot.y, rot.x, 0.0f}, {rot.x, -rot.y, 0.0f}, {0.0f, 0.0f, 1.0f}};
    const float move[3] = {tu, tv, 0.0f};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col)
            out.m[row][col] = basis[row][col] * scale;
        out.m[row][3] = move[row];
    }
    return out;
}

CompassTexTransform CompassDialFixedTransform() {
    // The dial's standing layers: x = (1, 0, 0 | 0.5), y = (0, -1, 0 | 0.5),
    // z = (0, 0, 1 | 0), halved.
    CompassTexTransform out{};
    out.m[0][0] = 0.5f;
    out.m[0][3] = 0.5f;
    out.m[1][1] = -0.5f;
    out.m[1][3] = 0.5f;
    out.m[2][2] = 0.5f;
    return out;
}

CompassTexTransform CompassDialTurnTransform(MathVec2 rot) {
    return CompassTexTransformTurn(rot, 0.5f, 0.5f, 0.5f);
}
