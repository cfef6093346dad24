// The cockpit display of the player's plane: the throttle dial and needle, the damage marks
// with the hit splat, the ordnance icon and count, the boost gauge, and the heading-up radar
// with its compass ring and blips. Laid out on 640 x 480 and scaled to the screen.
#include "engine/core/lg_immediate.h"
#include "engine/core/lg_raster.h"
#include "engine/core/lg_texture.h"
#include "engine/world/lg_world.h"
#include "game/rules/tavrin_ai_plane.h"
#include "game/rules/tv_game.h"
#include "game/tv_frontend_services.h"
#include "game/world/tv_map_water.h"
#include "game/world/tv_plane_internal.h"

#include <cmath>
#include <cstdio>

namespace {

// Render-state ids given to LgRenderStateSet through render_state, each value cast to a pointer.
constexpr int32_t kStateTexture = 1;
constexpr int32_t kStateTextureMode = 2;
constexpr int32_t kStateZTest = 4;
constexpr int32_t kStateZWrite = 6;
constexpr int32_t kStateSourceBlend = 9;
constexpr int32_t kStateDestinationBlend = 10;
constexpr int32_t kStateVertexAlpha = 11;
constexpr uintptr_t kBlendSourceAlpha = 5;
constexpr uintptr_t kBlendInverseSourceAlpha = 6;
constexpr uintptr_t kTextureModeRadar = 3;
// Every draw here is a fan: vertex 0 is the hub and each next vertex closes one more triangle.
constexpr int32_t kFan = 5;
constexpr uint32_t kWhite = 0xffffffffu;

// screen() divides the real screen size by these, so a 1280 x 960 screen gives sx = sy = 2.
constexpr float kLayoutWidth = 640.0f;
constexpr float kLayoutHeight = 480.0f;
constexpr LgVector2 kRadarCentre = {545.0f, 95.0f};
constexpr float kRadarRadius = 58.0f;
// One tenth of a turn: rim vertices 1..11 run from angle 0 to ten steps, so the eleventh lands on
// the first and closes the disc.
constexpr float kRadarStep = 0.62831855f;
constexpr int32_t kRadarRim = 11;
constexpr float kCompassRadius = 128.0f;
constexpr float kQuarter = 1.57f;
// The four diagonal angles, about 45, 135, 225 and 315 degrees, used for the square blips and the
// compass quad.
constexpr float kCorners[4] = {0.785f, 2.355f, 3.925f, 5.495f};
// A blip offset longer than this is pulled back to this length and drawn at kRimAlpha, so objects
// beyond radar range sit half-transparent on the edge.
constexpr float kBlipRim = 46.0f;
constexpr float kBlipSize = 5.6f;
constexpr float kBlipTexture = 0.7f;
constexpr uint32_t kRimAlpha = 128;
constexpr int32_t kDamageMarks = 10;
constexpr float kHudZoom = 0.1f;

// Depths of the layers: the dial and radar disc at the back, the compass in front.
constexpr float kBackZ = 10.0f, kBackW = 0.1f;
// Each recipZ is 1 / z (1/10, 1/9, 1/8), keeping z and w of a layer consistent.
constexpr float kMidZ = 9.0f, kMidW = 0.11111111f;
constexpr float kFrontZ = 8.0f, kFrontW = 0.125f;

struct Screen {
    float sx;
    float sy;
};

Screen screen() {
    return {static_cast<float>(TvGetScreenWidth()) / kLayoutWidth,
            static_cast<float>(TvGetScreenHeight()) / kLayoutHeight};
}

void render_state(int32_t state, uintptr_t value) {
    LgRenderStateSet(state, reinterpret_cast<void*>(value));
}

// A null texture sets a null raster, which is how the boost bar is drawn untextured.
void set_texture(LgTexture* texture) {
    render_state(kStateTexture,
                 reinterpret_cast<uintptr_t>(texture ? LgTextureGetRaster(texture) : nullptr));
}

// A vertex at a layout point, scaled to the screen.
LgIm3DScreenVertex vertex(Screen s, float x, float y, float z, float w, uint32_t colour, float u,
                          float v) {
    LgIm3DScreenVertex out{};
    out.x = x * s.sx;
    out.y = y * s.sy;
    out.z = z;
    out.recipZ = w;
    out.colour = colour;
    out.specular = 0;
    out.u = u;
    out.v = v;
    return out;
}

// Four layout corners with the texture's corners (0,0), (0,1), (1,1), (1,0), as one fan.
void quad(Screen s, const LgVector2 (&c)[4], float z, float w, uint32_t colour = kWhite) {
    // Corners are taken in the order of the texture corners, so callers must list them top-left,
    // bottom-left, bottom-right, top-right.
    LgIm3DScreenVertex q[4] = {vertex(s, c[0].x, c[0].y, z, w, colour, 0.0f, 0.0f),
                               vertex(s, c[1].x, c[1].y, z, w, colour, 0.0f, 1.0f),
                               vertex(s, c[2].x, c[2].y, z, w, colour, 1.0f, 1.0f),
                               vertex(s, c[3].x, c[3].y, z, w, colour, 1.0f, 0.0f)};
    LgIm2DRenderPrimitive(kFan, q, 4);
}

// A quad turned by the angle (sine s, cosine c) about its centre: half width hw across, the
// length reaching from the centre along the turned up direction.
void turned_quad(Screen screen, LgVector2 centre, float s, float c, float half, float length,
                 float z, float w) {
    // With angle 0 (s = 0, c = 1) the corners are (x - half, y - length), (x - half, y), (x +
    // half, y), (x + half, y - length): a quad rising upward on screen from its base centre.
    const LgVector2 corners[4] = {
        {centre.x + (-half * c - length * s), centre.y + (-length * c + half * s)},
        {centre.x + (-half * c), centre.y + half * s},
        {centre.x + half * c, centre.y - half * s},
        {centre.x + (half * c - length * s), centre.y + (-length * c - half * s)}};
    quad(screen, corners, z, w);
}

// The world box the radar maps, or null.
const LgBBox* world_box(const TvObjectFields& o) {
    // A plane outside any world has no box, and draw_radar then draws nothing.
    LgWorld* w = tvplane::world_of(o);
    return w ? LgWorldGetBoundingBox(w) : nullptr;
}

// What every blip of one radar frame shares.
struct BlipRecord {
    LgTexture* texture;
    float scale_x;
    float scale_z;
    LgVector player;
    LgMatrix heading;
    LgBBox box;
    Screen screen;
    ITvGame* game;
};

// Alpha of a blip in a networked game, by its height above the world's floor.
uint32_t altitude_alpha(ITvGame* game, float altitude) {
    float base = 0.0f, band = 0.0f;
    switch (TvGameGetMissionNumber(game)) {
    case 101: base = 205.0f, band = 40.0f; break;
    case 102: base = 100.0f, band = 30.0f; break;
    case 103: base = 150.0f, band = 30.0f; break;
    default: return 255;
    }
    const float above = altitude - base;
    float f = above >= band ? 1.0f : above / band;
    if (f < 0.0f) f = 0.0f;
    return static_cast<uint32_t>(f * 255.0f);
}

// True only when the game answers the client-game interface; the reference gained by the query is
// released at once.
bool networked(ITvGame* game) {
    IUnknown* client = nullptr;
    if (!game || game->QueryInterface(IID_ITvClientGame, reinterpret_cast<void**>(&client)) < 0 ||
        !client)
        return false;
    client->Release();
    return true;
}

// Called once per object of a group, and directly for the player's own plane; everything it needs
// comes in the BlipRecord.
void draw_blip(ITvObject* object, void* data) {
    const auto& r = *static_cast<const BlipRecord*>(data);
    uintptr_t state = 0;
    // Only a readable state equal to kTvPlaneOffMap hides the object; a failed state read still
    // draws it.
    if (object->GetProperty(kTvPlanePropState, &state) >= 0 &&
        static_cast<int32_t>(state) == kTvPlaneOffMap)
        return;
    uintptr_t where = 0;
    // The position property carries a pointer to an LgVector in the integer; a failed read or a
    // null pointer skips the blip.
    if (object->GetProperty(kTvPropPosition, &where) < 0 || !where) return;
    const LgVector at = *reinterpret_cast<const LgVector*>(where);
    // Objects outside the world box, bounds included as inside, are not drawn.
    if (at.x < r.box.inf.x || at.x > r.box.sup.x || at.y < r.box.inf.y || at.y > r.box.sup.y ||
        at.z < r.box.inf.z || at.z > r.box.sup.z)
        return;

    // Height is measured from the box floor, so altitude_alpha's bands are relative to the world's
    // lowest point.
    uint32_t alpha = networked(r.game) ? altitude_alpha(r.game, at.y - r.box.inf.y) : 255;
    // World offsets become layout units: with a world 4096 wide, scale_x is 0.125, so an object
    // 200 units east is 25 units away on the radar.
    LgVector d = {(at.x - r.player.x) * r.scale_x, 0.0f, (at.z - r.player.z) * r.scale_z};
    const float length = std::sqrt(d.x * d.x + d.z * d.z);
    // An offset of 92 is scaled by 46 / 92 = 0.5 to sit exactly on the rim.
    if (length > kBlipRim) {
        d = tvplane::scale(d, kBlipRim / length);
        alpha = kRimAlpha;
    }
    // The flat offset is projected on the heading's right and forward axes; the subtraction puts
    // objects ahead above the centre, since screen y grows downward.
    const LgVector2 centre = {kRadarCentre.x - tvplane::dot(r.heading.right, d),
                              kRadarCentre.y - tvplane::dot(r.heading.at, d)};
    const uint32_t colour = alpha << 24 | 0x00ffffffu;
    LgIm3DScreenVertex q[4];
    for (int32_t i = 0; i < 4; ++i) {
        // Texture coordinates lie on a circle of radius 0.7 about (0.5, 0.5); on the diagonals
        // this spans about 0.005..0.995, almost the whole icon.
        const float c = std::cos(kCorners[i]), s = std::sin(kCorners[i]);
        q[i] = vertex(r.screen, centre.x + kBlipSize * c, centre.y + kBlipSize * s, kMidZ, kMidW,
                      colour, kBlipTexture * c + 0.5f, kBlipTexture * s + 0.5f);
    }
    // States are set again for every blip, so each one draws the same whatever was drawn before
    // it.
    render_state(kStateVertexAlpha, 1);
    set_texture(r.texture);
    render_state(kStateTextureMode, kTextureModeRadar);
    LgIm2DRenderPrimitive(kFan, q, 4);
}

} // namespace

namespace tvplane {

// Besides drawing, this sets p.crash_on_contact from the water picture each time it runs. The map
// disc is drawn first, then the compass, then the group blips, with the player's icon last.
OmResult draw_radar(Plane plane, float zoom) {
    TvObjectFields& o = plane.o;
    TvPlaneFields& p = plane.p;
    const LgBBox* box = world_box(o);
    // Without a matrix or a world box, nothing is drawn and crash_on_contact keeps its value.
    if (!o.matrix || !box) return OM_S_OK;
    const Screen s = screen();
    const LgMatrix& m = *o.matrix;
    const float width = box->sup.x - box->inf.x;
    const float depth = box->sup.z - box->inf.z;
    // The plane's place as a fraction of the world box: a box from -1000 to 1000 with pos.x 500
    // gives u = 0.75; a zero span gives 0.
    const float u = width != 0.0f ? (m.pos.x - box->inf.x) / width : 0.0f;
    const float v = depth != 0.0f ? (m.pos.z - box->inf.z) / depth : 0.0f;
    // The mended water test over the plane's own picture: any size and depth, colour-keyed
    // black is land, and without a water picture all is land (a picture that is not 128 x 128
    // at 16 bits used to count as water everywhere, crashing the plane on its runway).
    p.crash_on_contact = TvMapWaterAt(p.cockpit_textures[kTvCockpitMapWater], u, v);

    // The heading: at x = 0 gives atan of an infinite slope; a vertical nose counts as level.
    float h = (m.at.x == 0.0f && m.at.z == 0.0f) ? 0.0f : std::atan(m.at.z / m.at.x);
    // atan covers only -pi/2..pi/2; adding pi when at.x >= 0 picks the opposite half-turn, so h
    // covers the full circle.
    if (m.at.x >= 0.0f) h += 3.14159f;
    const float r = h - kQuarter;

    LgIm3DScreenVertex disc[kRadarRim + 1];
    // The hub samples the map at the plane's own spot (u, v); 0x80 in the top byte makes the disc
    // half-transparent.
    disc[0] = vertex(s, kRadarCentre.x, kRadarCentre.y, kBackZ, kBackW, 0x80ffffffu, u, v);
    float q = 0.0f, turned = r;
    // The screen angle q and the texture angle advance together, but the texture angle starts at
    // r, so the map turns under a fixed disc as the heading changes; zoom is the radius in texture
    // units, so 0.1 shows a fifth of the map across.
    for (int32_t i = 1; i <= kRadarRim; ++i) {
        disc[i] = vertex(s, kRadarCentre.x + kRadarRadius * std::cos(q),
                         kRadarCentre.y + kRadarRadius * std::sin(q), kBackZ, kBackW, 0x80ffffffu,
                         u + zoom * std::cos(turned), v + zoom * std::sin(turned));
        q += kRadarStep;
        turned += kRadarStep;
    }
    render_state(kStateVertexAlpha, 1);
    set_texture(p.cockpit_textures[kTvCockpitMap]);
    render_state(kStateTextureMode, kTextureModeRadar);
    LgIm2DRenderPrimitive(kFan, disc, kRadarRim + 1);

    LgIm3DScreenVertex compass[4];
    // The compass continues from the angle the rim loop ended on (r plus eleven steps), turning a
    // quarter per corner, with texture coordinates on a circle of radius 1 about (0.5, 0.5).
    float compass_turn = r + static_cast<float>(kRadarRim) * kRadarStep;
    for (int32_t i = 0; i < 4; ++i) {
        compass[i] =
            vertex(s, kRadarCentre.x + kCompassRadius * std::cos(kCorners[i]),
                   kRadarCentre.y + kCompassRadius * std::sin(kCorners[i]), kFrontZ, kFrontW,
                   kWhite, std::cos(compass_turn) + 0.5f, std::sin(compass_turn) + 0.5f);
        compass_turn += kQuarter;
    }
    set_texture(p.cockpit_textures[kTvCockpitCompass]);
    LgIm2DRenderPrimitive(kFan, compass, 4);

    BlipRecord record{};
    // 512 layout units per world span; a flat box gives scale 0, which puts every blip at the
    // centre.
    record.scale_x = width != 0.0f ? 512.0f / width : 0.0f;
    record.scale_z = depth != 0.0f ? 512.0f / depth : 0.0f;
    record.player = m.pos;
    record.heading = m;
    // The forward axis loses its height and is normalised, so a climbing or diving plane does not
    // squeeze blips along it; a vertical nose leaves it zero.
    LgVector flat = {m.at.x, 0.0f, m.at.z};
    if (flat.x != 0.0f || flat.z != 0.0f) LgVectorNormalize(&flat, &flat);
    record.heading.at = flat;
    record.box = *box;
    record.screen = s;
    record.game = o.game;
    struct GroupIcon {
        int32_t group;
        TvCockpitTexture icon;
    };
    // Groups are drawn in this order, so later icons cover earlier ones where blips overlap; the
    // group id is passed negated.
    constexpr GroupIcon kGroups[] = {{6, kTvCockpitGun},
                                     {7, kTvCockpitSmallTarget},
                                     {kTvGroupSideB, kTvCockpitSmallEnemy},
                                     {kTvGroupSideA, kTvCockpitSmallAlly},
                                     {2, kTvCockpitProtect}};
    // Without a game only the player's own icon is drawn.
    if (o.game)
        for (const GroupIcon& g : kGroups) {
            record.texture = p.cockpit_textures[g.icon];
            o.game->ForEachLiveInGroup(-g.group, draw_blip, &record);
        }
    record.texture = p.cockpit_textures[kTvCockpitPlaneIcon];
    // The player's offset is zero, so its icon sits at the radar centre, drawn over every other
    // blip.
    draw_blip(o.self, &record);
    return OM_S_OK;
}

// Depth writes and tests are turned off so the display draws over the scene, and both are turned
// back on at the end; the radar call inherits the blend states set here.
OmResult draw_cockpit_hud(Plane plane) {
    TvObjectFields& o = plane.o;
    TvPlaneFields& p = plane.p;
    const Screen s = screen();
    render_state(kStateZWrite, 0);
    render_state(kStateZTest, 0);

    set_texture(p.cockpit_textures[kTvCockpitSpeedDial]);
    render_state(kStateZTest, 0);
    render_state(kStateSourceBlend, kBlendSourceAlpha);
    render_state(kStateDestinationBlend, kBlendInverseSourceAlpha);
    // The 128 x 128 speed dial in the layout's top-left corner, at the back layer.
    quad(s, {{0.5f, 0.5f}, {0.5f, 128.5f}, {128.5f, 128.5f}, {128.5f, 0.5f}}, kBackZ, kBackW);

    set_texture(p.cockpit_textures[kTvCockpitSpeedNeedle]);
    // Throttle 0 turns the needle +0.628 rad, throttle 0.5 gives 0 (upright) and throttle 1 gives
    // -0.628.
    const float a = -p.throttle * 1.256f + 0.628f;
    const float sa = std::sin(a), ca = std::cos(a);
    // The needle's base rides an ellipse of radius 35, squashed to 0.75 vertically, about (64,
    // 85); at angle 0 it sits at (64, 58.75) pointing up.
    turned_quad(s, {64.0f - 35.0f * sa, 85.0f - 35.0f * 0.75f * ca}, sa, ca, 16.0f, 32.0f, kMidZ,
                kMidW);

    draw_radar(plane, kHudZoom);

    // Damage marks round the dial: one per ninth of the endurance taken (mark i once the
    // damage passes i ninths), all ten at the endurance itself; the splat flashes over the
    // newest mark.
    int32_t marks = 0;
    // With endurance 90 the step is 10, and damage 25 counts t = 0, 10, 20, giving 3 marks; with
    // endurance 0 the step is 0, and only the kDamageMarks cap ends the loop.
    const float step = o.endurance / 9.0f;
    for (float t = 0.0f; marks < kDamageMarks && t < o.damage; t += step) ++marks;
    if (o.damage > 0.0f && o.damage >= o.endurance) marks = kDamageMarks;
    for (int32_t i = 0; i < marks; ++i) {
        // Marks start at 0.9106 rad and step back 0.18212 each, on an ellipse of radius 42
        // squashed to 0.95 about the dial centre.
        const float angle = 0.9106f - 0.18212f * static_cast<float>(i);
        const float sm = std::sin(angle), cm = std::cos(angle);
        const LgVector2 centre = {64.0f - 42.0f * sm, 85.0f + 42.0f * 0.95f * cm};
        set_texture(p.cockpit_textures[kTvCockpitBulletHole]);
        turned_quad(s, centre, sm, cm, 4.0f, 8.0f, kMidZ, kMidW);
        if (p.hit_indicator > 0.0f && i == marks - 1) {
            // The splat grows as hit_indicator falls: at 0.5 its half-size is 15 and its alpha 192
            // x 0.5 + 63 = 159; at 1 it has no size.
            const float b = (1.0f - p.hit_indicator) * 30.0f;
            const auto alpha =
                static_cast<uint32_t>(static_cast<int32_t>(192.0f * p.hit_indicator) + 63);
            set_texture(p.cockpit_textures[kTvCockpitSplat]);
            quad(s,
                 {{centre.x - b, centre.y - b},
                  {centre.x - b, centre.y + b},
                  {centre.x + b, centre.y + b},
                  {centre.x + b, centre.y - b}},
                 kMidZ, kMidW, (alpha & 0xffu) << 24 | 0x00ffffffu);
        }
    }

    if (p.ordinance_type > 0) {
        // Type 1 shows the bomb icon; any other positive type shows the rocket.
        set_texture(p.cockpit_textures[p.ordinance_type == 1 ? kTvCockpitBomb : kTvCockpitRocket]);
        quad(s, {{36.0f, 70.0f}, {36.0f, 102.0f}, {68.0f, 102.0f}, {68.0f, 70.0f}}, kMidZ, kMidW);
    }

    if (p.boost_time > 0.0f) {
        set_texture(p.cockpit_textures[kTvCockpitBoostGauge]);
        quad(s, {{140.5f, 1.5f}, {140.5f, 129.5f}, {268.5f, 129.5f}, {268.5f, 1.5f}}, kBackZ,
             kBackW);
        set_texture(nullptr);
        // The bar grows 18.5 layout units per unit of boost_time: boost_time 2 ends it at x = 182.
        // It is untextured, half-transparent red.
        const float end = 145.0f + 18.5f * p.boost_time;
        quad(s, {{145.0f, 17.0f}, {145.0f, 28.0f}, {end, 28.0f}, {end, 17.0f}}, kMidZ, kMidW,
             0x80ff0000u);
    }

    // The count is drawn only when a game exists to draw text.
    if (o.game) {
        char count[16];
        std::snprintf(count, sizeof count, "%d", p.ordinance_count);
        o.game->DrawText(66.0f, 68.0f, count, 0);
    }
    render_state(kStateZWrite, 1);
    render_state(kStateZTest, 1);
    return OM_S_OK;
}

} // namespace tvplane

// Works for any followed object: one that is null or answers neither plane interface draws nothing
// and returns OM_S_OK. The reference from the query is released after the draw.
OmResult TvDrawPlaneCockpit(ITvObject* followed, LgCamera*) {
    ITvPlane* plane = nullptr;
    if (!followed) return OM_S_OK;
    // Mission planes answer as AI planes; both are the plane's operations.
    if (followed->QueryInterface(IID_ITvPlane, reinterpret_cast<void**>(&plane)) < 0 &&
        followed->QueryInterface(IID_ITvAIPlane, reinterpret_cast<void**>(&plane)) < 0)
        return OM_S_OK;
    if (!plane) return OM_S_OK;
    const OmResult r = plane->DrawCockpitHud();
    plane->Release();
    return r;
}
