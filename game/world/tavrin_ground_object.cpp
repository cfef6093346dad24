// The ground object: creation from its archetype, placement on the ground, damage with model
// stages, the explosion and the hit report, debris and shrapnel at a model change, pickups,
// the crate and shadow drawing, and the in-mission editor's pick and move.
#include "game/world/tavrin_ground_object.h"

#include "engine/world/lg_clump.h"
#include "engine/world/lg_collision.h"
#include "engine/world/lg_geometry.h"
#include "engine/world/lg_random.h"
#include "engine/world/lg_world_tie.h"
#include "game/rules/tavrin_game.h"
#include "game/rules/tv_game.h"
#include "game/tv_frontend_services.h"
#include "game/world/tv_effects.h"
#include "game/world/tv_plane.h"
#include "game/world/tv_shadows.h"
#include "platform/clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The pickup crate is shared by every ground object: each loaded kind and each placed
// object holds one use of it, and the last use to go frees it. (Freeing it whenever any one
// object was destroyed left the pickups of a restarted mission without their crate, since a
// restart places objects from the kept kinds and loads nothing.)
void TvGroundHoldPickupCrate();
void TvGroundReleasePickupCrate();

// Shadow detail level that Render passes to TvGroundShadowLimit each frame; at its starting value
// of 1, shadows reach 300 units from the camera.
int32_t TvGroundShadowLevel = 1;

// Returns the squared camera distance within which shadows are drawn, so Render can compare
// squared distances without a square root. Level 1 gives 300² = 90000, level 2 gives 600² =
// 360000, and level 3 or above is capped at 900² = 810000. Zero or a negative level gives 0, which
// Render treats as no shadows.
float TvGroundShadowLimit(int32_t level) {
    if (level <= 0) return 0.0f;
    const float reach = 300.0f * float(std::min(level, 3));
    return reach * reach;
}

namespace {

// Explosion size: 1 at endurance 3, 2 at endurance 200.
constexpr float kExplosionSizeSlope = 0.005076142f;
// Group-mask bits of objects that report hits to their attacker (and flash when struck).
constexpr uint32_t kFlashGroup = 0x80;
// Contains the flash bit 0x80, so every object that flashes when struck also reports the hit.
constexpr uint32_t kReportGroups = 0xC0;
constexpr uint32_t kEventHit = 0x101;
// The crate is drawn 10 units along the object's at row from its position.
constexpr float kCrateLift = 10.0f;
// The shadow projector sits at this offset from the object. Its opacity starts at 0.4 up close and
// falls linearly to 0 at the shadow limit.
constexpr LgVector kShadowOffset{10.0f, 25.0f, 0.0f};
constexpr float kShadowDepth = 50.0f;
constexpr float kShadowOpacity = 0.4f;
// Editor reach: of the object's position and of its turning handle 30 along its right row.
constexpr float kEditorPickReach = 20.0f;
constexpr float kEditorHandleReach = 10.0f;
constexpr float kEditorHandleOffset = 30.0f;

LgVector add(LgVector a, LgVector b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
LgVector sub(LgVector a, LgVector b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
LgVector scale(LgVector a, float s) {
    return {a.x * s, a.y * s, a.z * s};
}
float length(LgVector a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
LgVector cross(LgVector a, LgVector b) {
    LgVector out;
    LgVectorCrossProduct(&out, &a, &b);
    return out;
}

// Takes the caller's pointer by reference and nulls it, so a second call on the same slot returns
// at once. The clump leaves its world, if it has one, before it is destroyed.
void remove_and_destroy(LgClump*& clump) {
    if (!clump) return;
    if (LgWorld* world = LgClumpGetWorld(clump)) LgWorldRemoveClump(world, clump);
    LgClumpDestroy(clump);
    clump = nullptr;
}

// Gives 1024 even steps of 0.0390625, from -20 up to 1023 × 0.0390625 − 20 ≈ 19.96.
float random_spread() {
    return float(LgRandom() & 1023) * 0.0390625f - 20.0f;
}

struct Debris {
    ITvGame* game;
};

// Per-atomic callback for LgClumpForAllAtomics; returning the atomic keeps the walk going. It
// emits one smoke particle at every third vertex of morph target 0, so 300 vertices give 100
// particles. An atomic with no geometry, vertices or frame is passed over.
LgAtomic* throw_debris(LgAtomic* atomic, void* data) {
    ITvGame* game = static_cast<Debris*>(data)->game;
    const LgGeometry* g = atomic->geometry;
    if (!g || g->numMorphTargets < 1) return atomic;
    const LgVector* verts = LgGeometryGetMorphTarget(g, 0)->verts;
    LgFrame* frame = LgAtomicGetFrame(atomic);
    if (!verts || !frame) return atomic;
    const LgMatrix* world = LgFrameGetWorldMatrix(frame);
    for (int32_t i = 0; i < g->numVertices; i += 3) {
        TvDriftParticle d{};
        // Moves the vertex into world space with the atomic's world matrix, so the smoke starts
        // where the old model stood.
        LgVectorTransformPoints(&d.head.position, &verts[i], 1, world);
        // Rises at 15 per unit of time, with a random sideways drift of about ±20 on x and z.
        d.velocity = {random_spread(), 15.0f, random_spread()};
        d.head.size = 4.0f;
        d.growth = 4.0f;
        d.red = d.green = d.blue = 0.9f;
        // The float colour 0.9 and alpha 0.7 match the byte colour 230 and alpha 179 (0.9 × 255 ≈
        // 230, 0.7 × 255 ≈ 179). The negative rates fade both over time.
        d.alpha = 0.7f;
        d.red_rate = d.green_rate = d.blue_rate = -0.1f;
        d.alpha_rate = -0.3f;
        d.head.colour = {230, 230, 230, 179};
        game->EmitParticles(kTvParticleSmoke, &d);
    }
    return atomic;
}

struct MainAtomic {
    LgFrame* root;
    LgAtomic* first;
    LgAtomic* on_root;
};

// Records the first atomic visited and the first atomic on the clump's root frame. It returns
// every atomic, so the walk always visits them all.
LgAtomic* find_main_atomic(LgAtomic* atomic, void* data) {
    auto* m = static_cast<MainAtomic*>(data);
    if (!m->first) m->first = atomic;
    if (!m->on_root && LgAtomicGetFrame(atomic) == m->root) m->on_root = atomic;
    return atomic;
}

// Prefers the atomic on the root frame and falls back to the first atomic. Returns null for a
// clump with no atomics.
LgAtomic* main_atomic(LgClump* clump) {
    MainAtomic m{LgClumpGetFrame(clump), nullptr, nullptr};
    LgClumpForAllAtomics(clump, find_main_atomic, &m);
    return m.on_root ? m.on_root : m.first;
}

// The world-triangle walk of the placement: the highest hit above the current height.
struct Placement {
    LgMatrix* matrix;
    const LgLine* line;
};

// Here distance is the fraction along the line from start to end. place_on_ground starts pos.y at
// 0, so only hits above 0 count, and each hit higher than the last one kept replaces it. For
// example, surfaces crossed at y 5 and y 12 end with the object at y 12, whatever order the engine
// reports them in.
LgCollisionPrimitive* place_on_triangle(LgCollisionPrimitive* primitive, LgAtomicSector*,
                                        LgCollisionTriangle* triangle, float distance, void* data) {
    auto* p = static_cast<Placement*>(data);
    const LgVector hit = add(p->line->start, scale(sub(p->line->end, p->line->start), distance));
    LgMatrix& m = *p->matrix;
    // The negated comparison also rejects a NaN hit height.
    if (!(hit.y > m.pos.y)) return primitive;
    m.up = triangle->normal;
    m.pos = hit;
    // Rebuilds the frame around the triangle normal as up: right = up × at, then at = right × up,
    // then orthonormalise.
    LgVector right = cross(m.up, m.at);
    // An at row along the normal keeps the right row it had.
    if (length(right) < 1e-6f) right = m.right;
    m.right = right;
    m.at = cross(m.right, m.up);
    LgMatrixOrthoNormalize(&m, &m);
    return primitive;
}

// Unpacks the object and timestamp pair that Update builds for ForEachLiveInGroup.
void pickup_visit(ITvObject* object, void* context) {
    auto* args = static_cast<std::pair<TavrinGroundObject*, uint32_t>*>(context);
    args->first->offer_pickup(object, args->second);
}

// A rearm_time of 0 passes at once, so a pickup with no rearm pending is active.
bool clock_passed(uint32_t now, uint32_t time) {
    return now >= time;
}

} // namespace

// Destroy may already have released the crate; holds_crate_ makes this call do nothing in that
// case.
TavrinGroundObject::~TavrinGroundObject() {
    release_crate();
}

// The flag is cleared before the release, so each TvGroundHoldPickupCrate is matched by exactly
// one release.
void TavrinGroundObject::release_crate() {
    if (!holds_crate_) return;
    holds_crate_ = false;
    TvGroundReleasePickupCrate();
}

// QueryInterface adds a reference, which is dropped at once, so the pointer returned is borrowed
// and lasts only as long as the object. The static_cast requires that an object answering
// ITvGroundObject is a TavrinGroundObject.
TavrinGroundObject* TavrinGroundObject::from(ITvObject* object) {
    if (!object) return nullptr;
    ITvGroundObject* ground = nullptr;
    if (object->QueryInterface(IID_ITvGroundObject, reinterpret_cast<void**>(&ground)) < 0 ||
        !ground)
        return nullptr;
    ground->Release();
    return static_cast<TavrinGroundObject*>(ground);
}

// Null when there is no descriptor or when the descriptor's archetype is not a ground object.
TavrinGroundObject* TavrinGroundObject::archetype() const {
    return descriptor ? from(descriptor->archetype) : nullptr;
}

// ITvObject and ITvGroundObject both answer with the same interface pointer.
OmResult TavrinGroundObject::QueryInterface(const GUID& iid, void** out) {
    ITvGroundObject* self_interface = this;
    return om_query_interface(
        iid, out, {{&IID_ITvObject, self_interface}, {&IID_ITvGroundObject, self_interface}});
}

// Nulls the model pointers without destroying the clumps. It drops the shadow texture and returns
// shadow_scale to 1 before the base resets.
OmResult TavrinGroundObject::Reset() {
    model = nullptr;
    for (LgClump*& m : models) m = nullptr;
    shrapnel = {};
    if (shadow_texture) LgTextureDestroy(shadow_texture);
    shadow_texture = nullptr;
    shadow_scale = 1.0f;
    return TavrinObjectBase<ITvGroundObject>::Reset();
}

// A placed object (one with a descriptor) destroys only its current model and clears any slot that
// shares it; its other slots are not destroyed here. Without a descriptor, every slot is destroyed
// too. Clearing model whenever it equals a slot keeps one clump from being destroyed twice.
OmResult TavrinGroundObject::Unload() {
    if (descriptor) {
        for (LgClump*& m : models)
            if (m == model) m = nullptr;
        remove_and_destroy(model);
    } else {
        for (LgClump*& m : models) {
            if (m == model) model = nullptr;
            remove_and_destroy(m);
        }
        remove_and_destroy(model);
    }
    frame = nullptr;
    matrix = nullptr;
    return TavrinObjectBase<ITvGroundObject>::Unload();
}

// Destroys every slot and the current model. With no model, the lone frame is destroyed instead.
// model_count 0 then keeps AddDamage and Update from choosing a stage.
void TavrinGroundObject::release_models() {
    for (LgClump*& m : models) {
        if (m == model) model = nullptr;
        remove_and_destroy(m);
    }
    if (model) {
        remove_and_destroy(model);
    } else if (frame) {
        LgFrameDestroy(frame);
    }
    frame = nullptr;
    matrix = nullptr;
    model_count = 0;
}

// Order matters: the old models go first, then the base create; the archetype's data is copied
// only if the base succeeds. Each model slot gets its own clone, so later destruction touches only
// this object's clumps. Finally the stages reset and the object is dropped onto the ground at its
// current x and z.
OmResult TavrinGroundObject::Create(TvCreateDescriptor* d) {
    // A second life starts from nothing: the first one's models go.
    release_models();
    if (tvobject::create(*this, d) < 0) return OM_E_FAIL;
    rearm_time = 0;
    if (shadow_texture) LgTextureDestroy(shadow_texture);
    shadow_texture = nullptr;
    shadow_scale = 1.0f;
    shrapnel = {};
    TavrinGroundObject* a = d ? from(d->archetype) : nullptr;
    if (a) {
        for (int32_t i = 0; i < kTvGroundModelSlots; ++i)
            models[i] = a->models[i] ? LgClumpClone(a->models[i]) : nullptr;
        model_count = a->model_count;
        if (game) {
            // The interface is released at once; it only tests whether the game is a client.
            IUnknown* client = nullptr;
            if (game->QueryInterface(IID_ITvClientGame, reinterpret_cast<void**>(&client)) >= 0 &&
                client) {
                client->Release();
                // On a client, pickups stay hidden and inactive until kTvNetworkPickupRearmMs
                // after creation.
                rearm_time = platform::timeGetTime() + kTvNetworkPickupRearmMs;
            }
        }
        // The flag keeps a single hold per object across repeated Create calls.
        if (!holds_crate_) {
            TvGroundHoldPickupCrate();
            holds_crate_ = true;
        }
        canyon_gun = a->canyon_gun;
        shrapnel = a->shrapnel;
        shadow_scale = a->shadow_scale;
        // Takes this object's own reference on the shared texture; the LgTextureDestroy calls in
        // Reset, Create and Destroy pair with it.
        shadow_texture = a->shadow_texture ? LgTextureAddRef(a->shadow_texture) : nullptr;
    }
    TvClumpSetOwner(model, self);
    // With both stages at 0, Update changes nothing until damage picks a later stage.
    wanted_model = shown_model = 0;
    if (matrix) {
        const LgVector position = matrix->pos;
        // Going through SetProperty re-runs place_on_ground, so the object settles on the surface
        // at its x and z.
        SetProperty(kTvPropPosition, reinterpret_cast<uintptr_t>(&position));
    }
    if (a) {
        // sizeof the array member copies the whole fixed-size sound array.
        std::memcpy(hit_sound, a->hit_sound, sizeof(hit_sound));
        std::memcpy(breakage_sound, a->breakage_sound, sizeof(breakage_sound));
        std::memcpy(explosion_sound, a->explosion_sound, sizeof(explosion_sound));
    }
    return OM_S_OK;
}

// Slot clones are destroyed here. The current model is only taken out of the world, and the base
// destroys it.
OmResult TavrinGroundObject::Destroy() {
    for (LgClump*& m : models) {
        if (m == model) model = nullptr;
        remove_and_destroy(m);
    }
    if (model) {
        // The base destroys the current model; it leaves the world first.
        if (LgWorld* in = LgClumpGetWorld(model)) LgWorldRemoveClump(in, model);
        world = nullptr;
    } else {
        frame = nullptr;
        matrix = nullptr;
    }
    tvobject::destroy(*this);
    // The crate is released after the base destroy, and the shadow reference is dropped.
    release_crate();
    if (shadow_texture) LgTextureDestroy(shadow_texture);
    shadow_texture = nullptr;
    model_count = 0;
    return OM_S_OK;
}

// Casts a vertical line through the whole world box, from its top down to its bottom, at x and z.
// If no surface lies above y 0, the object stays at y 0 with its previous orientation. Requires
// world, matrix and frame; SetProperty checks world and matrix. The matrix and frame are then
// marked so the engine takes up the new transform.
void TavrinGroundObject::place_on_ground(const LgVector& p) {
    const LgBBox* box = LgWorldGetBoundingBox(world);
    LgCollisionPrimitive line{};
    line.line = {{p.x, box->sup.y, p.z}, {p.x, box->inf.y, p.z}};
    line.type = LgCollisionLine;
    matrix->pos = {p.x, 0.0f, p.z};
    Placement placement{matrix, &line.line};
    LgWorldForAllTriangleIntersections(world, &line, place_on_triangle, &placement);
    LgMatrixMarkChanged(matrix);
    LgFrameMarkDirty(frame);
}

OmResult TavrinGroundObject::SetProperty(uint32_t id, uintptr_t value) {
    if (id == kTvGroundPropArchetypeIndex) {
        archetype_index = static_cast<int32_t>(value);
        return OM_S_OK;
    }
    // Position is intercepted only once the object has a world and a matrix; before that, the base
    // receives it unchanged.
    if (id == kTvPropPosition && world && matrix && value) {
        place_on_ground(*reinterpret_cast<const LgVector*>(value));
        return OM_S_OK;
    }
    return TavrinObjectBase<ITvGroundObject>::SetProperty(id, value);
}

OmResult TavrinGroundObject::GetProperty(uint32_t id, uintptr_t* out) {
    if (id == kTvGroundPropArchetypeIndex && out) {
        *out = static_cast<uintptr_t>(static_cast<intptr_t>(archetype_index));
        return OM_S_OK;
    }
    return TavrinObjectBase<ITvGroundObject>::GetProperty(id, out);
}

// Returns OM_S_OK only for the hit that first brings damage up to endurance; every other hit
// returns OM_E_FAIL. Example: with three models and reciprocal_endurance 0.01, damage 60 gives
// stage 60 × 0.01 × 2 = 1.2, so model 1. Damage 100 gives stage 2, the last model. Negative damage
// can give -1, which Update ignores.
OmResult TavrinGroundObject::AddDamage(float amount, int32_t attacker_id) {
    // Taken before the damage is added, so the explosion fires only on the crossing hit. A NaN
    // damage also counts as down.
    const bool was_down = !(damage < endurance);
    damage += amount;
    if (model_count > 0) {
        // A mission's entry may give an endurance too small for its reciprocal to be a
        // number: the stage is then endless, or no number at all for no damage (the first).
        const float last = float(model_count - 1);
        const float stage = damage * reciprocal_endurance * last;
        if (std::isnan(stage))
            wanted_model = 0;
        else
            wanted_model = stage < last ? int32_t(std::max(stage, -1.0f)) : model_count - 1;
    }
    OmResult result = OM_E_FAIL;
    const LgVector* position = matrix ? &matrix->pos : nullptr;
    if (!(damage < endurance) && !was_down) {
        if (position) {
            TvSpawnSmoke(position, 1.0f, 0);
            const float k = kExplosionSizeSlope;
            // The size grows linearly with endurance; endurance 100 gives 1 + 97 × 0.005076142 ≈
            // 1.49.
            TvSpawnExplosion(position, 1.0f - 3.0f * k + k * endurance, 0);
        }
        TvPlaySoundAt(explosion_sound, matrix, nullptr);
        result = OM_S_OK;
    } else {
        TvPlaySoundAt(hit_sound, matrix, nullptr);
    }
    if (frame) LgFrameMarkDirty(frame);
    if (group_mask & kFlashGroup) flash_time = kTvHitFlashSeconds;
    // An attacker id of 0 means no attacker. The hit event carries the struck object's group mask
    // as its data.
    if ((group_mask & kReportGroups) && attacker_id != 0 && game) {
        if (ITvObject* attacker = game->GetObjectById(attacker_id)) {
            const TvEvent hit{kEventHit, group_mask};
            attacker->HandleEvent(&hit);
        }
    }
    return result;
}

// The shrapnel and debris come from the old model before it is destroyed, because they read its
// atomics' world matrices. The old transform and world are kept, and the new clone takes them
// over. If the clone fails, the object is left with no model, frame or matrix, and shown_model
// keeps its old value.
void TavrinGroundObject::change_model() {
    if (model) {
        TvSpawnShrapnel(model, shrapnel.mask, shrapnel.count);
        if (game) {
            Debris debris{game};
            LgClumpForAllAtomics(model, throw_debris, &debris);
        }
    }
    LgMatrix kept{};
    if (matrix) kept = *matrix;
    LgWorld* in = model ? LgClumpGetWorld(model) : nullptr;
    if (!in) in = world;
    if (model) {
        remove_and_destroy(model);
    } else if (frame) {
        LgFrameDestroy(frame);
    }
    frame = nullptr;
    matrix = nullptr;
    model = LgClumpClone(models[wanted_model]);
    if (!model) return;
    frame = LgClumpGetFrame(model);
    matrix = LgFrameGetMatrix(frame);
    *matrix = kept;
    TvClumpSetOwner(model, self);
    // Hooks each atomic to this object, like the owner set on the line above, so collisions on the
    // new model resolve to it.
    LgClumpForAllAtomics(model, TvHookAtomicToObject, static_cast<TvObjectFields*>(this));
    LgMatrixMarkChanged(matrix);
    LgFrameMarkDirty(frame);
    if (in) LgWorldAddClump(in, model);
    shown_model = wanted_model;
    TvPlaySoundAt(breakage_sound, matrix, nullptr);
}

// Active only when the archetype names a pickup type and any rearm delay has run out.
bool TavrinGroundObject::pickup_active(uint32_t now) const {
    const TavrinGroundObject* a = archetype();
    return a && a->pickup_type != kTvPickupNone && clock_passed(now, rearm_time);
}

// Distance is horizontal only, and height is only bounded above. Example: with pickup_height 20
// and pickup_radius 15, a plane 10 units higher and offset by dx 9, dz 12 is exactly 15 away
// horizontally, which is not under 15, so it gets nothing.
void TavrinGroundObject::offer_pickup(ITvObject* object, uint32_t now) {
    const TavrinGroundObject* a = archetype();
    if (!a || !object || !matrix) return;
    // Taken already in this pass: one plane gets it.
    if (!clock_passed(now, rearm_time)) return;
    uintptr_t flags_word = 0;
    object->GetProperty(kTvPropFlags, &flags_word);
    // Objects flagged as network-driven are never given pickups here.
    if (flags_word & kTvFlagNetworkDriven) return;
    // A destroyed ground object offers nothing.
    if (!(damage < endurance)) return;
    uintptr_t at = 0;
    if (object->GetProperty(kTvPropPosition, &at) < 0 || !at) return;
    const LgVector o = *reinterpret_cast<const LgVector*>(at);
    const LgVector g = matrix->pos;
    const float dx = o.x - g.x;
    const float dz = o.z - g.z;
    if (!(o.y - g.y < a->pickup_height)) return;
    if (!(std::sqrt(dx * dx + dz * dz) < a->pickup_radius)) return;
    ITvPlane* plane = nullptr;
    if (object->QueryInterface(IID_ITvPlane, reinterpret_cast<void**>(&plane)) >= 0 && plane) {
        plane->TvPlanePickup(a->pickup_type, id);
        plane->Release();
    }
    // Rearms even when the object is not a plane, so no other object can take the pickup in this
    // pass either.
    rearm_time = now + kTvPickupRearmMs;
}

// The model change runs before the pickups. now is read once, so every offer in the pass compares
// against the same time; after the first taker, rearm_time exceeds now and the rest are refused.
OmResult TavrinGroundObject::Update() {
    if (wanted_model >= 0 && wanted_model < model_count && wanted_model != shown_model &&
        models[wanted_model])
        change_model();
    const uint32_t now = platform::timeGetTime();
    if (game && pickup_active(now)) {
        std::pair<TavrinGroundObject*, uint32_t> args{this, now};
        game->ForEachLiveInGroup(-kTvGroupPlayers, pickup_visit, &args);
    }
    return TavrinObjectBase<ITvGroundObject>::Update();
}

// Every ground object shares one crate clump, so its frame is overwritten with this object's
// transform just before each draw. The shadow needs a positive limit, a texture, a camera, a model
// in a world, a shown model that is not the destroyed one, and the camera within the limit.
OmResult TavrinGroundObject::Render() {
    if (!matrix) return OM_S_OK;
    const uint32_t now = platform::timeGetTime();
    LgClump* crate = TvGroundPickupCrate();
    if (crate && pickup_active(now)) {
        LgFrame* crate_frame = LgClumpGetFrame(crate);
        LgMatrix* m = LgFrameGetMatrix(crate_frame);
        *m = *matrix;
        m->pos = add(m->pos, scale(matrix->at, kCrateLift));
        LgMatrixMarkChanged(m);
        LgFrameMarkDirty(crate_frame);
        LgClumpRender(crate);
    }

    const float limit = TvGroundShadowLimit(TvGroundShadowLevel);
    LgCamera* camera = LgCameraGetCurrent();
    LgFrame* camera_frame = camera ? LgCameraGetFrame(camera) : nullptr;
    // A destroyed model casts no shadow; an object with only its intact model keeps one.
    const bool destroyed_shown = model_count > 1 && shown_model == model_count - 1;
    LgWorld* in = model ? LgClumpGetWorld(model) : nullptr;
    if (limit <= 0.0f || !shadow_texture || !camera_frame || destroyed_shown || !in) return OM_S_OK;
    const LgVector d = sub(LgFrameGetWorldMatrix(camera_frame)->pos, matrix->pos);
    const float distance2 = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(distance2 < limit)) return OM_S_OK;
    LgAtomic* main = main_atomic(model);
    if (!main) return OM_S_OK;

    LgRenderStateSet(6, reinterpret_cast<void*>(uintptr_t(0)));
    LgRenderStateSet(11, reinterpret_cast<void*>(uintptr_t(1)));
    LgRenderStateSet(7, reinterpret_cast<void*>(uintptr_t(2)));
    // The projector looks straight down, with its right row set to the object's right flattened
    // onto the horizontal plane. If that right row is vertical, the projector's right falls back
    // to the x axis.
    LgMatrix projector{};
    projector.at = {0.0f, -1.0f, 0.0f};
    LgVector flat{matrix->right.x, 0.0f, matrix->right.z};
    if (LgVectorNormalize(&projector.right, &flat) <= 0.0f) projector.right = {1.0f, 0.0f, 0.0f};
    projector.up = cross(projector.at, projector.right);
    projector.pos = add(matrix->pos, kShadowOffset);
    // Shadow size is the main atomic's bounding-sphere radius times shadow_scale. Example: at
    // distance 150 with limit 90000, opacity is 0.4 − 0.4 × 22500 / 90000 = 0.3.
    TvDrawGroundShadow(&projector, in, shadow_texture, main->boundingSphere.radius * shadow_scale,
                       kShadowDepth, kShadowOpacity - kShadowOpacity * distance2 / limit);
    return OM_S_OK;
}

// During a pick pass, each object compares its distances against the best so far and takes the
// selection if closer, turning the previous holder back to idle. The body test runs before the
// handle test, so a closer handle wins. Example: cursor 12 from the position and 25 from the
// handle gives moving.
OmResult TavrinGroundObject::HandleEvent(const TvEvent* event) {
    if (!event || !matrix) return OM_S_OK;
    if (event->code == kTvEditorPick && event->data) {
        auto* pick = reinterpret_cast<TvEditorPick*>(event->data);
        if (!pick->cursor) return OM_S_OK;
        // Set to idle first, so an object passed over in this pick loses any earlier state.
        user_value = kTvEditorIdle;
        const LgVector cursor = *pick->cursor;
        const float d1 = length(sub(cursor, matrix->pos));
        const LgVector handle = add(matrix->pos, scale(matrix->right, kEditorHandleOffset));
        const float d2 = length(sub(cursor, handle));
        auto select = [&](float distance, uintptr_t state) {
            pick->best_distance = distance;
            if (pick->selected && pick->selected != self)
                pick->selected->SetProperty(kTvPropUserValue, kTvEditorIdle);
            pick->selected = self;
            user_value = state;
        };
        if (d1 <= kEditorPickReach && d1 < pick->best_distance) select(d1, kTvEditorMoving);
        if (d2 <= kEditorHandleReach && d2 < pick->best_distance) select(d2, kTvEditorTurning);
        return OM_S_OK;
    }
    if (event->code == kTvEditorMove && event->data) {
        const LgVector point = *reinterpret_cast<const LgVector*>(event->data);
        // Moving re-places the object on the ground at the point. Turning points the right row at
        // the point and rebuilds at and right around the kept up row.
        if (user_value == kTvEditorMoving) {
            SetProperty(kTvPropPosition, reinterpret_cast<uintptr_t>(&point));
        } else if (user_value == kTvEditorTurning) {
            LgVector toward = sub(point, matrix->pos);
            // A point at the object's own position normalises to zero length and leaves the
            // orientation unchanged.
            if (LgVectorNormalize(&toward, &toward) > 0.0f) {
                matrix->right = toward;
                matrix->at = cross(matrix->right, matrix->up);
                matrix->right = cross(matrix->up, matrix->at);
                LgMatrixMarkChanged(matrix);
            }
            if (frame) LgFrameMarkDirty(frame);
        }
    }
    return OM_S_OK;
}

// Does nothing; Create takes the archetype from the descriptor instead.
OmResult TavrinGroundObject::UseArchetype(ITvObject*) {
    return OM_S_OK;
}

// Non-ground objects are ignored. For a ground object, the pickup and its crate are off for
// kTvPickupRearmMs.
void TvStartPickupRespawn(ITvObject* pickup) {
    if (TavrinGroundObject* g = TavrinGroundObject::from(pickup))
        g->rearm_time = platform::timeGetTime() + kTvPickupRearmMs;
}

namespace {

const OmClassRecord classes[] = {{&CLSID_TavrinGroundObject, nullptr, nullptr,
                                  OmCreateComponent<TavrinGroundObject>, "TavrinGroundObject"}};

} // namespace

OM_DEFINE_MODULE(TavrinGroundObject, classes)
