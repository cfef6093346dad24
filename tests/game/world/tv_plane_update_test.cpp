// The rest of a plane's frame: damage smoke (light and crashing), the boost trail, the
// propellers, ground clearance ahead, the world's ceiling and the engine sound.
#include "tests/game/world/plane_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

using planetest::kGround;
using planetest::kStep;
using planetest::placed;
using planetest::PlaneTest;

// With endurance 10, damage 2 gives 2 x 5 / 10 = 1 puff a second. The first puff appears between
// the 60th and 62nd update, and the timer is back at 0 once it is emitted.
TEST_F(PlaneTest, DamageSmokeFollowsTheDamageAndTheCrash) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    plane->state = kTvPlaneFlying;
    plane->throttle = plane->previous_throttle = 1.0f;
    plane->speed = 100.0f;
    plane->damage = 2.0f; // rate = damage x 5 / endurance = 1 puff a second
    for (int i = 0; i < 59; ++i) plane->Update();
    EXPECT_TRUE(particles->drifts.empty());
    for (int i = 0; i < 3; ++i) plane->Update();
    ASSERT_EQ(particles->drifts.size(), 1u);
    const TvDriftParticle& light = particles->drifts[0];
    // A light puff has size 2, grows by 3, starts at 0.05 alpha and fades by 0.15. It rises at 15
    // with at most 5 of sideways drift.
    EXPECT_EQ(light.head.size, 2.0f);
    EXPECT_EQ(light.growth, 3.0f);
    EXPECT_FLOAT_EQ(light.red, 0.9f);
    EXPECT_FLOAT_EQ(light.alpha, 0.05f);
    EXPECT_FLOAT_EQ(light.alpha_rate, -0.15f);
    EXPECT_EQ(light.velocity.y, 15.0f);
    EXPECT_LE(std::fabs(light.velocity.x), 5.0f);
    EXPECT_EQ(plane->smoke_timer, 0.0f);

    // Crashing smokes hard: gain x 150 puffs a second, dark and rising fast.
    particles->drifts.clear();
    plane->state = kTvPlaneCrashing;
    plane->Update();
    plane->Update();
    ASSERT_EQ(particles->drifts.size(), 1u);
    const TvDriftParticle& dark = particles->drifts[0];
    EXPECT_EQ(dark.head.size, 4.0f);
    EXPECT_EQ(dark.velocity.y, 30.0f);
    EXPECT_LE(dark.green, dark.red);
    EXPECT_GE(dark.red, 0.3f);
    EXPECT_EQ(dark.alpha_rate, -0.2f);

    // The smoke level falls by 3.5 a second, not below 0.
    plane->smoke_level = 0.01f;
    plane->Update();
    EXPECT_EQ(plane->smoke_level, 0.0f);
}

// Even enormous damage gives between 1 and 16 puffs over two updates, each with alpha at most 1.
// The timer is reset so each value starts from zero.
TEST_F(PlaneTest, AnyDamageSmokesAtMostSixteenPuffsAFrameOfAtMostFullAlpha) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    plane->state = kTvPlaneFlying;
    plane->speed = 100.0f;
    for (float damage : {1e6f, 1e36f, 3e38f}) {
        particles->drifts.clear();
        plane->smoke_timer = 0.0f;
        plane->damage = damage;
        plane->Update();
        plane->Update();
        EXPECT_GE(particles->drifts.size(), 1u) << damage;
        EXPECT_LE(particles->drifts.size(), 16u) << damage;
        for (const TvDriftParticle& d : particles->drifts) EXPECT_LE(d.alpha, 1.0f) << damage;
    }
}

TEST_F(PlaneTest, AnEnduranceWithoutAFiniteReciprocalSmokesAsHardAsAFrameCan) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    plane->state = kTvPlaneFlying;
    plane->speed = 100.0f;
    // A mission entry's endurance, scaled by the side's endurance setting, is not checked:
    // 5 / endurance (the smoke gain made at creation) overflows for these.
    for (float endurance : {1e-40f, 1e-45f, 0.0f}) {
        // 5 divided by 1e-40, 1e-45 or 0 is infinite in float. Even then the two updates give at
        // least one puff and no more than 16.
        particles->drifts.clear();
        plane->smoke_timer = 0.0f;
        plane->endurance = endurance;
        plane->smoke_gain = 5.0f / endurance;
        plane->damage = 0.5f;
        plane->Update();
        plane->Update();
        EXPECT_GE(particles->drifts.size(), 1u) << endurance;
        EXPECT_LE(particles->drifts.size(), 16u) << endurance;
    }
}

TEST_F(PlaneTest, TheBoostLeavesATrailBehindThePlane) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    plane->state = kTvPlaneFlying;
    plane->speed = 100.0f;
    plane->boost_active = 1;
    plane->boost_time = 5.0f;
    plane->Update();
    // A single update lays 40 flash particles. The first sits a tenth of the up vector above the
    // plane and 5 back along at. Each later particle is 0.5 further back, and the size shrinks by
    // 2.5 / 60 each time, so particle 30 has size 1.25.
    ASSERT_EQ(particles->flashes.size(), 40u);
    const LgVector& at = plane->model_matrix->at;
    const LgVector& pos = plane->matrix->pos;
    const TvFlashParticle& first = particles->flashes[0];
    EXPECT_NEAR(first.head.position.z,
                pos.z + 0.05f * 2.0f * plane->model_matrix->up.z - 5.0f * at.z, 1e-3f);
    EXPECT_NEAR(particles->flashes[1].head.position.z, first.head.position.z - 0.5f * at.z, 1e-3f);
    EXPECT_FLOAT_EQ(first.head.size, 2.5f);
    EXPECT_FLOAT_EQ(particles->flashes[30].head.size, 2.5f - 30 * 2.5f / 60.0f);
    EXPECT_EQ(first.head.colour.blue, 200);
    EXPECT_EQ(first.head.colour.alpha, 255);
    // Each flash lives one and a half steps, and the boost time loses one step per update.
    EXPECT_FLOAT_EQ(first.life, 1.5f * kStep);
    EXPECT_NEAR(plane->boost_time, 5.0f - kStep, 1e-6f);
    EXPECT_GT(plane->speed, 100.0f) << "three times the target while boosting";
}

TEST_F(PlaneTest, PropellersSpinWithTheThrottle) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    // Any child frame of the model frame is treated as a propeller. This one is created and
    // destroyed by the test.
    LgFrame* propeller = LgFrameCreate();
    LgFrameAddChild(plane->model_frame, propeller);
    plane->state = kTvPlaneFlying;
    plane->throttle = plane->previous_throttle = 0.5f;
    plane->speed = 80.0f;
    plane->Update();
    // The spin is step x throttle x 2040 degrees about the propeller's own z axis: with throttle
    // 0.5, that is 1020 degrees a second.
    const float angle = kStep * 0.5f * 2040.0f * 3.14159265f / 180.0f;
    const LgMatrix* spun = LgFrameGetMatrix(propeller);
    EXPECT_NEAR(spun->right.x, std::cos(angle), 1e-4f);
    EXPECT_NEAR(spun->right.y, std::sin(angle), 1e-4f);
    EXPECT_NEAR(spun->at.z, 1.0f, 1e-6f) << "about its own z axis";
    LgFrameDestroy(propeller);
}

TEST_F(PlaneTest, ClearanceAheadAndTheWorldsCeiling) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    plane->state = kTvPlaneFlying;
    plane->throttle = plane->previous_throttle = 1.0f;
    plane->speed = 80.0f;
    plane->Update();
    // Flying level over flat ground, the clearance ahead and the altitude both equal the height
    // above kGround.
    EXPECT_NEAR(plane->ground_clearance, 600.0f - kGround, 1e-2f);
    EXPECT_NEAR(plane->altitude, 600.0f - kGround, 1e-3f);

    // Nothing climbs out of the top of the world.
    const float c = std::sqrt(0.5f);
    // Pointing 45 degrees up, one metre below 1150, the climber is held at exactly 1150 after one
    // update.
    TavrinPlane* climber = make_plane(0, placed({400, 1149, 400}, {0, c, c}, {0, c, -c}));
    climber->state = kTvPlaneFlying;
    climber->throttle = climber->previous_throttle = 1.0f;
    climber->speed = 100.0f;
    climber->Update();
    EXPECT_EQ(climber->matrix->pos.y, 1150.0f);
}

TEST_F(PlaneTest, TheEngineSoundRunsUntilTheCrash) {
    TavrinPlane* plane = make_plane(0, placed({500, 600, 500}));
    ISound* engine = TvGetSoundObject("Eng");
    // The plane is given a sound object that the test can inspect. The first Update starts it
    // once, looping, at volume 1.
    plane->SetProperty(kTvPlanePropEngineSoundObject, reinterpret_cast<uintptr_t>(engine));
    plane->state = kTvPlaneFlying;
    plane->speed = 80.0f;
    plane->Update();
    landscapetest::FakeSound* sound = landscapetest::fake(engine);
    EXPECT_EQ(sound->plays, 1);
    EXPECT_EQ(sound->looping, 1);
    EXPECT_EQ(sound->volume, 1.0f);
    // Setting the crashed state stops the sound right away. A later Update stops it again without
    // replaying it, and Destroy releases it once and clears the pointer.
    plane->SetProperty(kTvPlanePropState, kTvPlaneCrashed);
    const int32_t stops = sound->stops;
    EXPECT_GE(stops, 1);
    plane->Update();
    EXPECT_EQ(sound->plays, 1);
    EXPECT_GT(sound->stops, stops);
    plane->Destroy();
    EXPECT_EQ(sound->releases, 1);
    EXPECT_EQ(plane->engine_sound, nullptr);
}
