// Armed ground objects: the gun sections of ground.ini, creation from a vehicle entry with the
// turret frame, the lead and the firing cone, range on the horizontal only, burst timing over
// whole cycles, the turret rows of both kinds, retargeting, and a dead gun's silence. Shots
// are recorded at the launcher seam in front of the weapon component.
#include "game/world/tv_effect_modules.h"
#include "game/world/tv_effects.h"
#include "game/world/tv_explosions.h"
#include "game/world/tv_plane_shadow.h"
#include "game/world/tv_shadows.h"
#include "game/world/tv_weapon.h"
#include "tests/game/world/ground_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using groundtest::box_file;
using groundtest::GroundTest;

// A flying target: position and heading through the object's own matrix, speed through
// property 515 as a plane answers it.
class Flyer : public gametest::TestObject {
public:
    // The mask 1u << 8 puts the flyer in the group these guns take targets from, since every
    // firing test finds them; the heading in the at row is the direction of travel the gun leads
    // along.
    Flyer(int32_t id, LgVector at_position, float flying_speed = 0.0f, LgVector heading = {1, 0, 0})
        : TestObject(id, 1u << 8, at_position), speed(flying_speed) {
        own_matrix.at = heading;
    }
    // Answers the speed property with the address of the speed field, cast into the out word, so
    // the reader takes a float through a pointer that lives as long as the flyer; every other
    // property goes to TestObject.
    OmResult GetProperty(uint32_t property, uintptr_t* out) override {
        if (property == kTvPlanePropSpeed) {
            *out = reinterpret_cast<uintptr_t>(&speed);
            return OM_S_OK;
        }
        return TestObject::GetProperty(property, out);
    }
    float speed;
};

// One launch as the launcher seam received it, with copies of the aim matrix and velocity and the
// value of current_frame at that moment, so the timing tests can sort shots into cycles by frame.
struct Shot {
    int32_t ordnance;
    LgMatrix aim;
    LgVector velocity;
    ITvObject* owner;
    int frame;
};

// A function-local static because record_shot is a plain function pointer with no context to carry
// a list; SetUp and TearDown both clear it so no test sees another's shots.
std::vector<Shot>& shots() {
    static std::vector<Shot> list;
    return list;
}
// Raised by run after each Update and reset in SetUp, so a shot fired during a test's first update
// is frame 0 and one fired during its 181st is frame 180.
int current_frame = 0;

// Installed through TvSetGroundGunLauncher in place of the weapon's launch; the first argument is
// ignored, aim and velocity are dereferenced so both must be non-null, and it always reports
// OM_S_OK.
OmResult record_shot(ITvObject*, int32_t ordnance, const LgMatrix* aim, const LgVector* velocity,
                     ITvObject* owner) {
    shots().push_back({ordnance, *aim, *velocity, owner, current_frame});
    return OM_S_OK;
}

// A gun kind's [armaments] text and the rate, fire-on time and cycle it loads as.
struct GunCase {
    const char* armaments;
    // Expected values after loading: the cycle is fire on plus fire off when both are usable, so
    // fireon=2 with fireoff=1 gives 3, and a file with no fireoff gives a cycle equal to the on
    // time of 1.
    float rate, on, cycle;
};

class ArmedTest : public GroundTest {
protected:
    // Base setup comes first so game exists for SetWeapons; the shot list and frame are reset and
    // the recording launcher installed before any gun can fire. The aagun kind loads as rate 10,
    // on 1, off 2: a shot interval of 0.1 s and a cycle of 3 s, with the turret model.
    void SetUp() override {
        GroundTest::SetUp();
        shots().clear();
        current_frame = 0;
        TvSetGroundGunLauncher(record_shot);
        weapons = new gametest::FakeWeapons;
        game->SetWeapons(weapons);
        write_kind("aagun",
                   "[appearance]\ndff=aagun.dff\n[physics]\nendurance=50\n[armaments]\n"
                   "firerate=10\nfireon=1\nfireoff=2\n[sound]\ngunfire=Gun.Flak\n"
                   "altgunfire=Gun.Alt\n",
                   {{"aagun.dff", groundtest::turret_file()}});
    }
    // Undoes SetUp in reverse: the launcher goes back to nullptr so a later test's guns use the
    // weapon's Launch, and the flyers, which the game still lists, are released before the base
    // teardown.
    void TearDown() override {
        TvSetGroundGunLauncher(nullptr);
        for (Flyer* f : flyers) f->Release();
        flyers.clear();
        weapons->Release();
        shots().clear();
        GroundTest::TearDown();
    }
    // Loads the kind as an archetype and makes an instance at {500, 300, 500}, which the flat test
    // map sets at height 150; cone and range go in as the entry's words, and 1.57 is the 90 degree
    // cone of the range test.
    TavrinAIGroundObject* gun(float cone = 1.57f, float range = 300.0f,
                              const char* kind = "aagun") {
        auto* archetype = load<TavrinAIGroundObject>(kind);
        auto* object =
            make<TavrinAIGroundObject>(archetype, {500, 300, 500}, 0, nullptr, cone, range);
        return object;
    }
    // Ids count up from 100 by list size so each flyer is distinct; the game lists it for the
    // gun's search, and the list keeps it for release in TearDown even after a test retires it
    // with status 1.
    Flyer* flyer(LgVector at, float speed = 0.0f, LgVector heading = {1, 0, 0}) {
        auto* f = new Flyer(100 + int32_t(flyers.size()), at, speed, heading);
        flyers.push_back(f);
        EXPECT_EQ(game->AddObject(f, 0, 0), OM_S_OK);
        return f;
    }
    // current_frame is raised in the loop header after each Update, so every shot of one update
    // carries that update's frame. The tests count 60 updates to a second: 30 frames are half a
    // second and 180 one 3 s cycle.
    void run(TavrinAIGroundObject* g, int frames) {
        for (int i = 0; i < frames; ++i, ++current_frame) g->Update();
    }

    // Each case's [armaments] loaded as a kind of its own ("<prefix>0", "<prefix>1", ...): the
    // gun's rate, a finite shot interval of one over it, its fire-on time and cycle.
    template <size_t N>
    void expect_guns(const char* prefix, const GunCase (&cases)[N]) {
        // The index makes each case a kind of its own, so every case loads from its own file
        // rather than reusing an archetype already loaded.
        int i = 0;
        for (const GunCase& c : cases) {
            const std::string name = prefix + std::to_string(i++);
            write_kind(name, std::string("[appearance]\ndff=g.dff\n[armaments]\n") + c.armaments,
                       {{"g.dff", box_file()}});
            auto* g = load<TavrinAIGroundObject>(name);
            EXPECT_EQ(g->fire_rate, c.rate) << c.armaments;
            // Checked before the FLOAT_EQ so an interval that overflowed to infinity shows as such
            // rather than as a plain mismatch.
            EXPECT_TRUE(std::isfinite(g->shot_interval)) << c.armaments;
            EXPECT_FLOAT_EQ(g->shot_interval, 1.0f / c.rate) << c.armaments;
            EXPECT_EQ(g->fire_on_time, c.on) << c.armaments;
            EXPECT_FLOAT_EQ(g->cycle_length, c.cycle) << c.armaments;
        }
    }

    gametest::FakeWeapons* weapons = nullptr;
    std::vector<Flyer*> flyers;
};

TEST_F(ArmedTest, LoadReadsTheGunAndMendsAMissingRate) {
    auto* kind = load<TavrinAIGroundObject>("aagun");
    EXPECT_EQ(kind->fire_rate, 10.0f);
    EXPECT_FLOAT_EQ(kind->shot_interval, 0.1f);
    EXPECT_EQ(kind->fire_on_time, 1.0f);
    EXPECT_EQ(kind->cycle_length, 3.0f);
    EXPECT_STREQ(kind->gun_sound, "Gun.Flak");
    EXPECT_STREQ(kind->alt_gun_sound, "Gun.Alt");
    EXPECT_EQ(kind->model_count, 1); // and the ground object's part

    // Zero and negative rates fall back to 10; a file without fireoff keeps the on time of 1 and a
    // cycle of 1; fireoff=0.5 with the default on time gives 1.5; a rate of 4 stands with an
    // interval of 0.25.
    const GunCase cases[] = {{"fireon=2\nfireoff=1\n", 10.0f, 2.0f, 3.0f},
                             {"firerate=0\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=-4\nfireoff=0.5\n", 10.0f, 1.0f, 1.5f},
                             {"firerate=4\n", 4.0f, 1.0f, 1.0f}};
    expect_guns("gun", cases);

    // Cleared first so record.log[0] is the first line this failed load writes.
    record.log.clear();
    OmResult r = OM_S_OK;
    load<TavrinAIGroundObject>("nosuchgun", &r);
    EXPECT_EQ(r, OM_E_FAIL);
    ASSERT_FALSE(record.log.empty());
    EXPECT_NE(record.log[0].find("Couldn't open AI file"), std::string::npos);
}

TEST_F(ArmedTest, RatesAndCyclesThatAreNoFiniteNumbersTakeTheDefault) {
    // Each rate here reads as a number or is refused by the reader, but none has a shot
    // interval that is a finite number; cycles whose fire on and off times sum past the
    // largest float, or to less than a thousandth of a second, are the default cycle.
    const GunCase cases[] = {{"firerate=1e-40\nfireon=2\nfireoff=2\n", 10.0f, 2.0f, 4.0f},
                             {"firerate=1e-45\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=inf\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=nan\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=-1\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=0\n", 10.0f, 1.0f, 1.0f},
                             {"firerate=1e-38\n", 1e-38f, 1.0f, 1.0f},
                             {"fireon=3e38\nfireoff=3e38\n", 10.0f, 1.0f, 1.0f},
                             {"fireon=-3e38\nfireoff=-3e38\n", 10.0f, 1.0f, 1.0f},
                             {"fireon=3e38\nfireoff=-1e38\n", 10.0f, 3e38f, 2e38f},
                             // Cycles too short for the burst loop to step through.
                             {"fireon=1e-30\n", 10.0f, 1.0f, 1.0f},
                             {"fireon=-1e-30\nfireoff=2e-30\n", 10.0f, 1.0f, 1.0f},
                             {"fireon=1\nfireoff=-0.9999999\n", 10.0f, 1.0f, 1.0f},
                             {"fireon=0.0005\nfireoff=0.0005\n", 10.0f, 0.0005f, 0.001f}};
    expect_guns("rate", cases);
}

// The entry's cone and range are taken as given, while rate, cycle and sound come from the kind.
// The turret matrix is the child frame's local matrix, so it reads 2 while the object stands at
// 150; the bare object shows defaults of cone 0 and range 300.
TEST_F(ArmedTest, CreateTakesTheEntryWordsAndTheTurretFrame) {
    TavrinAIGroundObject* g = gun(0.8f, 450.0f);
    EXPECT_EQ(g->target_group, 8);
    EXPECT_EQ(g->firing_cone, 0.8f);
    EXPECT_EQ(g->range, 450.0f);
    EXPECT_EQ(g->fire_rate, 10.0f);
    EXPECT_EQ(g->cycle_length, 3.0f);
    EXPECT_STREQ(g->gun_sound, "Gun.Flak");
    ASSERT_NE(g->turret_matrix, nullptr);
    EXPECT_NE(g->turret_matrix, g->matrix);
    EXPECT_FLOAT_EQ(g->turret_matrix->pos.y, 2.0f); // the child frame, 2 above the root
    EXPECT_EQ(g->matrix->pos.y, 150.0f);

    // Without a descriptor: the defaults, the object's own matrix for a turret.
    auto* bare = new TavrinAIGroundObject;
    EXPECT_EQ(bare->Create(nullptr), OM_S_OK);
    EXPECT_EQ(bare->firing_cone, 0.0f);
    EXPECT_EQ(bare->range, 300.0f);
    EXPECT_EQ(bare->target_group, 8);
    EXPECT_EQ(bare->fire_rate, 10.0f);
    bare->Release();
}

// The gun stands at {500, 150, 500}, so the target is {0, 110, 200} away, sqrt(110² + 200²) ≈
// 228.3. At speed 100 along x the lead is 228.3 × 100 × 0.005 ≈ 114.1 along x, so the aim is
// {114.1, 110, 200} normalised.
TEST_F(ArmedTest, LeadsTheTargetAndFiresTheFlakThroughTheWeapon) {
    TavrinAIGroundObject* g = gun();
    const LgVector target{500, 260, 700};
    flyer(target, 100.0f, {1, 0, 0});
    run(g, 30);
    ASSERT_FALSE(shots().empty());
    const LgVector to_target{0, 110, 200};
    const float distance = std::sqrt(110.0f * 110.0f + 200.0f * 200.0f);
    LgVector aim{distance * 100.0f * 0.005f, 110, 200};
    LgVectorNormalize(&aim, &aim);
    for (const Shot& s : shots()) {
        EXPECT_EQ(s.ordnance, 3);
        EXPECT_EQ(s.owner, static_cast<ITvObject*>(g));
        EXPECT_EQ(s.velocity.x, 0.0f);
        EXPECT_EQ(s.velocity.y, 0.0f);
        EXPECT_NEAR(s.aim.at.x, aim.x, 1e-5f);
        EXPECT_NEAR(s.aim.at.y, aim.y, 1e-5f);
        EXPECT_NEAR(s.aim.at.z, aim.z, 1e-5f);
        // The right row has no part along the aim in the horizontal plane, and the aim's position
        // is the object's at height 150, not the turret's local 2.
        EXPECT_NEAR(s.aim.right.x * s.aim.at.x + s.aim.right.z * s.aim.at.z, 0.0f, 1e-5f);
        EXPECT_EQ(s.aim.pos.y, 150.0f);
    }
    // Half a second at 10 shots a second; each shot plays the gun sound.
    EXPECT_EQ(shots().size(), 5u);
    // Only played entries named exactly Gun.Flak count, so the alt sound would not be counted.
    int sounds = 0;
    for (const auto& p : groundtest::played()) sounds += p.name == "Gun.Flak";
    EXPECT_EQ(sounds, 5);
    (void)to_target;
}

// The gun is at x 500, z 500, height 150, range 300. z 800 is exactly 300 across and holds fire,
// so the range test is strict; z 799 fires though 250 above. The low case is 20 above over 200
// across; the steep one is 300 above over only 60 across, refused by the 1.57 cone but taken by a
// cone of 3.
TEST_F(ArmedTest, RangeCountsOnTheHorizontalOnlyAndTheConeAndHeightGate) {
    struct Case {
        float cone;
        LgVector target;
        bool fires;
    };
    const Case cases[] = {
        {1.57f, {500, 400, 800}, false}, // exactly 300 across: out of range
        {1.57f, {500, 400, 799}, true},  // just inside, however high
        {0.0f, {500, 400, 700}, false},  // a closed cone never fires
        {1.57f, {500, 170, 700}, false}, // low on the horizon
        {1.57f, {500, 450, 560}, false}, // steep: outside a 90 degree cone
        {3.0f, {500, 450, 560}, true},   // inside a wide one
    };
    for (const Case& c : cases) {
        TavrinAIGroundObject* g = gun(c.cone);
        Flyer* f = flyer(c.target);
        // Copied before the run so a gun that holds fire can be shown to have left its turret
        // heading alone.
        const LgMatrix turret = *g->turret_matrix;
        shots().clear();
        run(g, 12);
        EXPECT_EQ(!shots().empty(), c.fires) << c.target.y << " " << c.target.z << " " << c.cone;
        if (!c.fires) {
            EXPECT_EQ(g->turret_matrix->at.x, turret.at.x);
            EXPECT_EQ(g->turret_matrix->at.z, turret.at.z);
        }
        f->status = 1; // out of the next case's way
    }
}

// Nine seconds are three 3 s cycles of 180 frames; each fires only in its first 60 frames at 10 a
// second, so 10 shots a cycle and 30 in all. A shot can fall on either side of a boundary frame,
// hence within up to 61 and each cycle 10 ± 1.
TEST_F(ArmedTest, BurstsFireTenShotsInTheFirstSecondOfEveryThree) {
    TavrinAIGroundObject* g = gun();
    flyer({500, 260, 700});
    run(g, 9 * 60);
    int per_cycle[3] = {0, 0, 0};
    for (const Shot& s : shots()) {
        // Bucketing by frame / 180 counts on the bursts lining up with frame 0, the gun's first
        // update with the flyer present.
        const int cycle = s.frame / 180;
        const int within = s.frame % 180;
        ASSERT_LT(cycle, 3);
        EXPECT_LE(within, 61) << s.frame; // only in the first second (and its last frame)
        ++per_cycle[cycle];
    }
    EXPECT_EQ(per_cycle[0] + per_cycle[1] + per_cycle[2], 30);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(per_cycle[c], 10, 1) << c;
}

// Target {550, 300, 700} from the gun at height 150 is {50, 150, 200} away. The ordinary gun turns
// only about the vertical: its at row becomes the flat {50, 0, 200} normalised and its up row
// stays vertical.
TEST_F(ArmedTest, TurretTurnsAboutTheVerticalOrAimsItsUpAxis) {
    TavrinAIGroundObject* g = gun();
    flyer({550, 300, 700});
    run(g, 2);
    LgVector dir{50, 150, 200};
    LgVectorNormalize(&dir, &dir);
    const LgMatrix& t = *g->turret_matrix;
    LgVector flat{dir.x, 0, dir.z};
    LgVectorNormalize(&flat, &flat);
    EXPECT_NEAR(t.at.x, flat.x, 1e-5f);
    EXPECT_NEAR(t.at.y, 0.0f, 1e-5f);
    EXPECT_NEAR(t.at.z, flat.z, 1e-5f);
    EXPECT_NEAR(t.up.y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(t.pos.y, 2.0f); // the turret stays where it is mounted

    // The file carries no canyon setting; canyon_gun comes from the kind's name alone.
    write_kind("canyonaagun", "[appearance]\ndff=aagun.dff\n[armaments]\nfirerate=10\n",
               {{"aagun.dff", groundtest::turret_file()}});
    TavrinAIGroundObject* canyon = gun(1.57f, 300.0f, "canyonaagun");
    ASSERT_EQ(canyon->canyon_gun, 1);
    // The first flyer is retired so the canyon gun's search picks the new one.
    flyers.back()->status = 1;
    flyer({550, 300, 700});
    run(canyon, 2);
    const LgMatrix& c = *canyon->turret_matrix;
    // The canyon gun points its up row straight at the target, {50, 150, 200} normalised, and
    // keeps its at row perpendicular to it.
    EXPECT_NEAR(c.up.x, dir.x, 1e-5f);
    EXPECT_NEAR(c.up.y, dir.y, 1e-5f);
    EXPECT_NEAR(c.up.z, dir.z, 1e-5f);
    EXPECT_NEAR(c.at.x * c.up.x + c.at.y * c.up.y + c.at.z * c.up.z, 0.0f, 1e-5f);
}

// Far is 260 across and 150 up, sqrt(260² + 150²) ≈ 300.2 away, yet inside the horizontal range of
// 300. Near is 120 across and 130 up, ≈ 176.9; nearer is 60 and 110, ≈ 125.3. Far is given up for
// near, but near, under 200, is kept against nearer until it dies.
TEST_F(ArmedTest, FarTargetsAreReconsideredAndDeadOnesReplaced) {
    TavrinAIGroundObject* g = gun();
    Flyer* far = flyer({500, 300, 760}); // about 300 away
    run(g, 1);
    EXPECT_EQ(g->target, static_cast<ITvObject*>(far));
    Flyer* near = flyer({500, 280, 620}); // about 180 away
    run(g, 1);
    EXPECT_EQ(g->target, static_cast<ITvObject*>(near));
    Flyer* nearer = flyer({500, 260, 560});
    run(g, 1);
    EXPECT_EQ(g->target, static_cast<ITvObject*>(near)); // within 200: kept
    near->status = 1;
    run(g, 1);
    EXPECT_EQ(g->target, static_cast<ITvObject*>(nearer));
}

// The 30 damage returns OM_E_FAIL as it does not destroy; the swap comes on the next Update, which
// frees the intact model with its turret frame.
TEST_F(ArmedTest, AfterAModelChangeTheTurretIsFoundAgainAndNoFreedFrameIsTurned) {
    // Two one-frame damage stages, or a first stage with a turret of its own: 30 of 50
    // damage shows stage 1 and frees the intact model's frames.
    struct Case {
        const char* kind;
        bool stage_has_turret;
    };
    for (const Case c : {Case{"aagunboxes", false}, Case{"aagunturrets", true}}) {
        SCOPED_TRACE(c.kind);
        write_kind(c.kind,
                   "[appearance]\ndff=aagun.dff\ndamagedff1=stage1.dff\ndamagedff2=stage2.dff\n"
                   "[physics]\nendurance=50\n[armaments]\nfirerate=10\nfireon=1\nfireoff=2\n",
                   {{"aagun.dff", groundtest::turret_file()},
                    {"stage1.dff", c.stage_has_turret ? groundtest::turret_file() : box_file(1.0f)},
                    {"stage2.dff", box_file(1.0f)}});
        TavrinAIGroundObject* g = gun(1.57f, 300.0f, c.kind);
        // The intact model and its two damage stages.
        ASSERT_EQ(g->model_count, 3);
        Flyer* target = flyer({550, 300, 700});
        run(g, 1);
        EXPECT_EQ(g->AddDamage(30.0f, 0), OM_E_FAIL);
        run(g, 1); // the model changes
        ASSERT_EQ(g->shown_model, 1);
        // Made after the intact model's frames were freed; if the gun still turned through its old
        // turret pointer and this frame reused that memory, its matrix would no longer be the
        // identity checked below.
        LgFrame* unrelated = LgFrameCreate();
        run(g, 3);
        const LgMatrix* m = LgFrameGetMatrix(unrelated);
        EXPECT_EQ(m->right.x, 1.0f);
        EXPECT_EQ(m->up.y, 1.0f);
        EXPECT_EQ(m->at.x, 0.0f);
        EXPECT_EQ(m->at.z, 1.0f);
        if (c.stage_has_turret) {
            ASSERT_NE(g->turret_matrix, nullptr);
            EXPECT_FLOAT_EQ(g->turret_matrix->pos.y, 2.0f) << "the new model's turret";
            EXPECT_GT(g->turret_matrix->at.x, 0.1f) << "turned toward the target";
        } else {
            EXPECT_EQ(g->turret_matrix, nullptr) << "a stage without a turret does not turn";
        }
        run(g, 10);
        EXPECT_FALSE(shots().empty()) << "the damaged gun still fires";
        LgFrameDestroy(unrelated);
        target->status = 1;
        shots().clear();
    }
}

// 60 damage against an endurance of 50 destroys the gun, so AddDamage returns OM_S_OK and the
// flash starts; the dead model is swapped in during the run, but no update aims or fires.
TEST_F(ArmedTest, ADeadGunNeitherAimsNorFiresButStillChangesModel) {
    write_kind("aagun2",
               "[appearance]\ndff=aagun.dff\ndeaddff=dead.dff\n[physics]\nendurance=50\n"
               "[armaments]\nfirerate=10\n",
               {{"aagun.dff", groundtest::turret_file()}, {"dead.dff", box_file(1.0f)}});
    TavrinAIGroundObject* g = gun(1.57f, 300.0f, "aagun2");
    flyer({500, 260, 700});
    EXPECT_EQ(g->AddDamage(60.0f, 0), OM_S_OK);
    EXPECT_EQ(g->flash_time, kTvHitFlashSeconds);
    run(g, 30);
    EXPECT_TRUE(shots().empty());
    EXPECT_EQ(g->shown_model, 1);
}

// A weapon component that notes its launches.
class NotingWeapon final : public TavrinObjectBase<ITvWeapon> {
public:
    // Answers the object and the weapon interface with the same pointer.
    OmResult QueryInterface(const GUID& iid, void** out) override {
        return om_query_interface(iid, out, {{&IID_ITvObject, this}, {&IID_ITvWeapon, this}});
    }
    // Keeps the ordnance index, the at row of the launch matrix and the owner; the velocity is not
    // read.
    OmResult Launch(int32_t index, const LgMatrix* launcher, const LgVector*,
                    ITvObject* owner) override {
        launches.push_back({index, launcher->at, owner});
        return OM_S_OK;
    }
    OmResult Clear() override { return OM_S_OK; }
    TvOrdinance* GetOrdinanceTable() override { return nullptr; }
    OmResult SetDrift(const LgVector*) override { return OM_S_OK; }
    struct Launched {
        int32_t index;
        LgVector at;
        ITvObject* owner;
    };
    std::vector<Launched> launches;
};

// With the launcher back at nullptr the shots go to the game's weapon Launch: the same 5 in half a
// second, each flak owned by the gun and aimed upward at the target 110 above, while the recording
// seam stays empty. The game drops the weapon before it is released.
TEST_F(ArmedTest, ByDefaultShotsGoThroughTheWeaponsLaunch) {
    TvSetGroundGunLauncher(nullptr);
    auto* weapon = new NotingWeapon;
    game->SetWeapons(weapon);
    TavrinAIGroundObject* g = gun();
    flyer({500, 260, 700});
    run(g, 30);
    ASSERT_EQ(weapon->launches.size(), 5u);
    for (const auto& l : weapon->launches) {
        EXPECT_EQ(l.index, kTvOrdnanceFlak);
        EXPECT_EQ(l.owner, static_cast<ITvObject*>(g));
        EXPECT_GT(l.at.y, 0.2f);
    }
    EXPECT_TRUE(shots().empty());
    game->SetWeapons(nullptr);
    weapon->Release();
}

// Installing fills the effects table and the plane shadow drawer with these functions; removing
// puts null back, checked on the explosion spawner and the drawer.
TEST(EffectModules, StartUpInstallsTheEffectsAndThePlaneShadow) {
    TvInstallEffectModules();
    EXPECT_EQ(TvEffects().spawn_explosion, &TvStartExplosion);
    EXPECT_EQ(TvEffects().spawn_smoke, &TvSpawnSmokeColumn);
    EXPECT_EQ(TvEffects().explosions_update, &TvUpdateExplosions);
    EXPECT_EQ(TvEffects().explosions_release, &TvReleaseExplosions);
    EXPECT_EQ(TvEffects().shrapnel_load, &TvInitShrapnel);
    EXPECT_EQ(TvEffects().shrapnel_clear, &TvClearShrapnelPieces);
    EXPECT_EQ(TvEffects().shrapnel_move, &TvUpdateShrapnel);
    EXPECT_EQ(TvGetPlaneShadowDrawer(), &TvDrawPlaneShadow);
    TvRemoveEffectModules();
    EXPECT_EQ(TvEffects().spawn_explosion, nullptr);
    EXPECT_EQ(TvGetPlaneShadowDrawer(), nullptr);
}

} // namespace
