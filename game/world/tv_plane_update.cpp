// One frame of a plane: the player's controls, flight and contact, damage smoke, the boost
// trail, propellers, ground clearance ahead, engine and gun sounds and the world's ceiling.
#include "engine/core/lg_frame.h"
#include "engine/world/lg_random.h"
#include "engine/world/lg_world.h"
#include "game/rules/tavrin_game.h"
#include "game/tv_frontend_services.h"
#include "game/world/tv_camera.h"
#include "game/world/tv_plane_internal.h"

#include <algorithm>
#include <cmath>

namespace tvplane {

namespace {

// Per second: update lowers the hit indicator by this times the frame time, so by 0.08 in a 0.02 s
// frame.
constexpr float kHitIndicatorFall = 4.0f;
// Per second fall of the extra smoke level that damage_smoke adds to the damage rate. The level
// stops at 0.
constexpr float kSmokeLevelFall = 3.5f;
// Propeller turn per second at full throttle. update scales it by throttle and frame time, so
// throttle 0.5 over 0.02 s gives 20.4.
constexpr float kPropellerRate = 2040.0f;
constexpr int32_t kBoostTrailParticles = 40;
// How far ahead update probes the ground, in seconds of flight at the current speed.
constexpr float kClearanceSeconds = 3.0f;
// Vertical components this small count as level (rounding noise of a 90 degree bank).
constexpr float kHorizonTolerance = 1e-3f;

// Ten random bits, 0 to 1023 as a float. Times 0.009765625 less 5, this gives a drift of about -5
// to +5.
float random10() {
    return static_cast<float>(LgRandom() & 0x3ff);
}

// Clamps to 0..255 and truncates. The negated test also sends NaN to 0.
uint8_t to_byte(float value) {
    if (!(value > 0.0f)) return 0;
    if (value >= 255.0f) return 255;
    return static_cast<uint8_t>(value);
}

// The most smoke puffs one frame emits, and the rate whose light smoke is fully opaque.
constexpr float kMaxSmokePuffs = 16.0f;
constexpr float kMaxSmokeRate = 20.0f;

// Emits `puffs` smoke particles at the plane's position, each with its own random sideways drift.
// A crashing plane gives bigger, faster-rising, fully opaque dark puffs. Others give faint white
// ones whose alpha grows with rate: rate 20 gives 1.0. The float colours and their rates drive the
// fading; the byte colour is only the start.
void emit_smoke(TvObjectFields& o, TvPlaneFields& p, float rate, int32_t puffs) {
    const bool crashing = p.state == kTvPlaneCrashing;
    for (int32_t i = 0; i < puffs; ++i) {
        TvDriftParticle d{};
        d.head.position = o.matrix->pos;
        d.velocity = {random10() * 0.009765625f - 5.0f, crashing ? 30.0f : 15.0f,
                      random10() * 0.009765625f - 5.0f};
        if (crashing) {
            d.head.size = 4.0f;
            d.growth = 5.0f;
            // Red runs 0.3 to about 0.65 and green 0.3 to about 0.6, and green is capped at red.
            d.red = 0.3f + random10() * 0.00034179687f;
            d.green = std::min(0.3f + random10() * 0.00029296876f, d.red);
            d.blue = 0.3f;
            d.alpha = 1.0f;
            d.red_rate = d.green_rate = d.blue_rate = d.alpha_rate = -0.2f;
        } else {
            d.head.size = 2.0f;
            d.growth = 3.0f;
            d.red = d.green = d.blue = 0.9f;
            d.alpha = 0.05f * rate;
            d.red_rate = d.green_rate = d.blue_rate = -0.1f;
            d.alpha_rate = -0.15f;
        }
        d.head.colour = {to_byte(d.red * 255.0f), to_byte(d.green * 255.0f),
                         to_byte(d.blue * 255.0f), to_byte(d.alpha * 255.0f)};
        o.game->EmitParticles(kTvParticleSmoke, &d);
    }
}

// Adds frame time until rate times the wait reaches one puff. It then emits the whole puffs owed,
// at most 16, and restarts the wait. With rate 4 and 0.1 s frames the products are 0, 0.4, 0.8 and
// 1.2, so one puff comes every fourth frame. An undamaged or crashed plane neither smokes nor lets
// its smoke level fall.
void damage_smoke(TvObjectFields& o, TvPlaneFields& p, float dt) {
    if (!(o.damage > 0.0f) || p.state == kTvPlaneCrashed) return;
    // While crashing, the rate no longer follows damage: it uses a fixed 150 times the gain.
    const float rate = p.state == kTvPlaneCrashing ? p.smoke_gain * 150.0f + p.smoke_level
                                                   : o.damage * p.smoke_gain + p.smoke_level;
    // An endless rate (an endurance whose reciprocal overflows) times a timer of zero is no
    // number: the timer runs on, and the next frame smokes as hard as a frame can.
    if (!(rate * p.smoke_timer >= 1.0f)) {
        p.smoke_timer += dt;
    } else {
        // A damage far beyond any endurance (the network's word for a wreck) smokes as hard
        // as a frame can show, not without end.
        const float puffs = std::min(rate * p.smoke_timer, kMaxSmokePuffs);
        if (o.game) emit_smoke(o, p, std::min(rate, kMaxSmokeRate), static_cast<int32_t>(puffs));
        p.smoke_timer = 0.0f;
    }
    p.smoke_level = std::max(0.0f, p.smoke_level - kSmokeLevelFall * dt);
}

// Lays a line of 40 blue flashes from a point just above and behind the model, 0.5 apart back
// along the model's at axis. They shrink from 2.5 and fade by a randomly chosen step.
void boost_trail(TvObjectFields& o, TvPlaneFields& p, float dt) {
    if (!p.boost_active || !o.game || !p.model_matrix) return;
    const LgMatrix& model = *p.model_matrix;
    // LgRandom() & 5 is 0, 1, 4 or 5, so the alpha step is 0, -6.375, -25.5 or -31.875. With
    // -6.375 the 40th flash has alpha 255 - 39 * 6.375 = 6; steeper steps reach the 0 clamp
    // sooner.
    const float s = static_cast<float>(LgRandom() & 5) * -255.0f / 40.0f;
    LgVector at = add(o.matrix->pos, scale(model.up, 0.05f * p.flight.up_length));
    at = sub(at, scale(model.at, p.flight.back_length));
    for (int32_t i = 0; i < kBoostTrailParticles; ++i) {
        TvFlashParticle f{};
        f.head.position = at;
        f.head.size = std::max(0.0f, 2.5f - static_cast<float>(i) * 2.5f / 60.0f);
        const int32_t alpha = 255 + static_cast<int32_t>(static_cast<float>(i) * s);
        f.head.colour = {10, 10, 200, static_cast<uint8_t>(std::clamp(alpha, 0, 255))};
        // A flash lives one and a half frames, so the trail is rebuilt every frame while boost is
        // on.
        f.life = 1.5f * dt;
        o.game->EmitParticles(kTvParticleFlash, &f);
        at = sub(at, scale(model.at, 0.5f));
    }
}

// Callback for LgFrameForAllChildren: turns one child about Z by the angle passed in data. The
// turn is pre-concatenated, so it adds to the child's existing rotation.
LgFrame* spin_propeller(LgFrame* child, void* data) {
    LgFrameRotate(child, &kAxisZ, *static_cast<float*>(data), LgCombinePreConcat);
    return child;
}

// The engine sound follows the matrix and velocity and gets throttle and nose pitch each frame,
// restarting if it stopped. A crashed plane stops it. The gun sound plays only while guns_firing
// is set.
void drive_sounds(TvObjectFields& o, TvPlaneFields& p) {
    if (p.engine_sound) {
        TvSoundPlace(p.engine_sound, o.matrix, &p.velocity);
        if (p.state == kTvPlaneCrashed) {
            TvSoundStop(p.engine_sound);
        } else {
            TvSoundSetReal(p.engine_sound, kTvSoundRealThrottle, p.throttle);
            TvSoundSetReal(p.engine_sound, kTvSoundRealNosePitch, o.matrix->at.y);
            TvSoundSetReal(p.engine_sound, kTvSoundRealVolume, 1.0f);
            if (!TvSoundIsPlaying(p.engine_sound)) TvSoundPlay(p.engine_sound, 1);
        }
    }
    if (p.gun_sound) {
        if (!p.guns_firing || p.state == kTvPlaneCrashed) {
            TvSoundStop(p.gun_sound);
        } else {
            TvSoundPlace(p.gun_sound, o.matrix, &p.velocity);
            if (!TvSoundIsPlaying(p.gun_sound)) TvSoundPlay(p.gun_sound, 1);
        }
    }
}

// Clearing the pointer makes the next boost press fetch a fresh sound object.
void stop_boost_sound(TvPlaneFields& p) {
    if (!p.boost_sound) return;
    TvSoundStop(p.boost_sound);
    TvSoundRelease(p.boost_sound);
    p.boost_sound = nullptr;
}

void send_look(TvPlaneFields& p, uint32_t code, float value) {
    // Only exactly 1 counts as pressed. The event goes out every frame, so releases reach the
    // camera too.
    const TvEvent event{code, value == 1.0f ? 1u : 0u};
    p.camera->HandleEvent(&event);
}

} // namespace

void apply_controls(Plane plane) {
    TvObjectFields& o = plane.o;
    TvPlaneFields& p = plane.p;
    const float dt = frame_time(o);
    LgMatrix* m = o.matrix;
    const TvFlightTable& f = p.flight;
    TvControlBindings& c = p.controls;

    // A joystick axis sets throttle outright: with sensitivity 1, value -1 gives 0 and +1 gives 1.
    // Other bindings change it by value times sensitivity per second.
    if (c.throttle.kind == kTvBindJoystickAxis)
        p.throttle = (c.throttle.sensitivity * c.throttle.value + 1.0f) * 0.5f;
    else
        p.throttle += dt * c.throttle.value * c.throttle.sensitivity;
    p.throttle = std::clamp(p.throttle, 0.0f, 1.0f);

    // Flying inverted, roll input is negated.
    const float s = m->up.y > 0.0f ? 1.0f : -1.0f;
    TvAxisBinding& roll = c.roll;
    switch (roll.kind) {
    case kTvBindKeyboard:
    case kTvBindJoystickButtons:
        // Keys add to bank. Once released, bank returns towards 0 at the table's roll rate and
        // snaps to 0 within 0.5.
        if (roll.value != 0.0f) {
            p.bank += -roll.value * (roll.sensitivity + 0.1f) * f.roll * 7.0f * dt * s;
        } else if (p.bank < -0.5f) {
            p.bank += dt * f.roll;
        } else if (p.bank > 0.5f) {
            p.bank -= dt * f.roll;
        } else {
            p.bank = 0.0f;
        }
        break;
    case kTvBindMouseAxis:
        p.bank += (roll.sensitivity * 0.25f + 0.025f) * dt * f.roll * roll.value * s;
        // Mouse motion is consumed so it is not applied again next frame.
        roll.value = 0.0f;
        break;
    case kTvBindJoystickAxis:
        // The stick sets bank directly, except in a stall, where it only nudges bank at 50 per
        // second.
        if (p.state == kTvPlaneStalling)
            p.bank += s * roll.value * roll.sensitivity * 50.0f * dt;
        else
            p.bank = s * roll.value * roll.sensitivity * 200.0f;
        break;
    default: break;
    }

    p.sideslip_rate = 0.0f;

    // Which way pitch input turns the nose: a model up that is level (a 90 degree bank)
    // counts as upright, so rounding noise cannot flip it from frame to frame.
    const bool model_below = p.model_matrix && p.model_matrix->up.y < -kHorizonTolerance;
    const bool logical_below = m->up.y < -kHorizonTolerance;
    // The sign is -1 when the model and the logical matrix agree on being inverted or not, and +1
    // when they disagree.
    const float pitch_sign = model_below == logical_below ? -1.0f : 1.0f;

    TvAxisBinding& pitch = c.pitch;
    switch (pitch.kind) {
    case kTvBindKeyboard:
    case kTvBindJoystickButtons:
        if (pitch.value != 0.0f) {
            p.pitch_rate -=
                (pitch.sensitivity + 0.1f) * f.pitch * 100.0f * dt * pitch_sign * pitch.value;
        } else {
            // Hands off, the nose eases back towards the horizon: after the frame's fixed
            // relaxation step this turns it down while above the horizon and up while below.
            const float towards_level = m->at.y > 0.0f ? -1.0f : 1.0f;
            p.pitch_rate = (m->up.y > 0.0f ? 1.0f : -1.0f) * towards_level;
        }
        break;
    case kTvBindMouseAxis:
        p.pitch_rate -=
            (pitch.sensitivity * 2.5f + 0.25f) * -pitch.value * dt * f.pitch * pitch_sign;
        pitch.value = 0.0f;
        break;
    case kTvBindJoystickAxis:
        // A stall cuts the stick's authority from 300 to 20.
        p.pitch_rate = dt * f.pitch * pitch_sign * pitch.value * pitch.sensitivity *
                       (p.state == kTvPlaneStalling ? 20.0f : 300.0f);
        break;
    default: break;
    }

    if (c.fire.value != 0.0f) {
        p.plane_self->TvPlaneFire(kTvFireGuns);
        p.guns_firing = 1;
    } else {
        p.guns_firing = 0;
    }
    if (c.secondary.value != 0.0f) p.plane_self->TvPlaneFire(kTvFireOrdinance);

    const bool boost_button = c.special.value != 0.0f;
    // A first press with boost time left fetches the Boost sound if needed and starts it. Held,
    // the sound is placed and played each frame; released, it is stopped and released.
    if (!p.boost_active && boost_button && p.boost_time > 0.0f) {
        if (!p.boost_sound) p.boost_sound = TvGetSoundObject("Boost");
        if (p.boost_sound) {
            TvSoundPlace(p.boost_sound, m, &p.velocity);
            TvSoundPlay(p.boost_sound, 0);
        }
    } else if (p.boost_active && boost_button && p.boost_sound) {
        TvSoundPlace(p.boost_sound, m, &p.velocity);
        TvSoundPlay(p.boost_sound, 0);
    } else if (p.boost_active && !boost_button) {
        stop_boost_sound(p);
    }
    // Boost ends once its time is used up, whatever the button does; otherwise it follows the
    // button.
    if (p.boost_time <= 0.0f) {
        p.boost_active = 0;
        stop_boost_sound(p);
    } else {
        p.boost_active = static_cast<int32_t>(c.special.value);
    }

    if (p.camera) {
        send_look(p, kTvPlaneLookEventFirst + 0, c.camera_above.value);
        send_look(p, kTvPlaneLookEventFirst + 1, c.camera_left.value);
        send_look(p, kTvPlaneLookEventFirst + 2, c.camera_right.value);
        send_look(p, kTvPlaneLookEventFirst + 3, c.camera_behind.value);
        // The camera binding changes the view once per press; held, it changes nothing more.
        const TvEvent change{kTvEventCameraChange, 1u};
        // Each pending change is sent once, and the count is drained to 0.
        for (; p.camera_changes > 0; --p.camera_changes) p.camera->HandleEvent(&change);
    }
}

OmResult update(Plane plane) {
    TvObjectFields& o = plane.o;
    TvPlaneFields& p = plane.p;
    // Without a matrix nothing runs, not even the common object update.
    if (!o.matrix) return OM_S_OK;
    const float dt = frame_time(o);
    p.hit_indicator -= kHitIndicatorFall * dt;

    // Network-driven planes and wrecks skip control, flight and collision here.
    if (p.state != kTvPlaneCrashed && !(o.flags & kTvFlagNetworkDriven)) {
        if (o.flags & kTvFlagPlayerPlane) {
            // skip_controls_once lets one frame pass without reading controls and is cleared
            // either way.
            if (!p.skip_controls_once) apply_controls(plane);
            p.skip_controls_once = 0;
        }
        fly(plane);
        const int32_t state_before = p.state;
        const float damage_before = o.damage;
        collide(plane);
        // Raised only on the frame the plane first crashes or reaches endurance. With endurance
        // 100, damage going from 90 to 105 sets it. The next frame damage_before is 105, so it
        // does not repeat.
        if (damage_before < o.endurance &&
            ((p.state == kTvPlaneCrashed && state_before != kTvPlaneCrashed) ||
             o.damage >= o.endurance))
            p.fatal_event = 1;
    }
    // A wreck lies on the ground below where it came down, once.
    if (p.state == kTvPlaneCrashed && !p.wreck_placed && !(o.flags & kTvFlagNetworkDriven))
        place_wreck(plane);

    damage_smoke(o, p, dt);
    boost_trail(o, p, dt);

    // Propellers spin only when the model has its own frame apart from the object's, at a rate
    // proportional to throttle.
    if (p.state != kTvPlaneCrashed && p.model_frame && p.model_frame != o.frame) {
        float angle = dt * p.throttle * kPropellerRate;
        LgFrameForAllChildren(p.model_frame, spin_propeller, &angle);
    }

    // Taken before the ceiling clamp below.
    p.previous_matrix = *o.matrix;
    if (o.frame) LgFrameMarkDirty(o.frame);

    // The probe lies at the current height, kClearanceSeconds along the heading's horizontal part.
    // At speed 50 heading along x, it sits 150 ahead.
    const LgVector ahead = {o.matrix->pos.x + o.matrix->at.x * p.speed * kClearanceSeconds,
                            o.matrix->pos.y,
                            o.matrix->pos.z + o.matrix->at.z * p.speed * kClearanceSeconds};
    // ground_fraction's fraction for the drop from the probe to height 0, scaled by the current
    // height.
    p.ground_clearance = ground_fraction(o, ahead, {ahead.x, 0.0f, ahead.z}) * o.matrix->pos.y;
    p.secondary_timer += dt;

    drive_sounds(o, p);

    if (p.guns_firing) p.plane_self->TvPlaneFire(kTvFireGuns);

    // The plane never rises above the top of the world's bounding box, and a clamp marks the
    // matrix changed.
    if (LgWorld* world = world_of(o)) {
        const float top = LgWorldGetBoundingBox(world)->sup.y;
        if (o.matrix->pos.y > top) {
            o.matrix->pos.y = top;
            LgMatrixMarkChanged(o.matrix);
        }
    }
    return tvobject::update(o);
}

} // namespace tvplane
