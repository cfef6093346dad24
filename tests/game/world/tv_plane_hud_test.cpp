// The cockpit display: its layout at 640 x 480 and 800 x 600 (dial, needle, radar disc,
// compass, the plane's own blip), damage marks and the splat, the ordnance icon, the boost
// gauge and the count, blips by offset, rim, box and off-map state, the networked blip alpha,
// the water test over the map-water picture (and taxiing or crashing by it), and the camera's
// cockpit hook.
#include "tests/game/world/plane_test_support.h"
#include "tests/game/world/raster_device.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using gametest::TestObject;
using planetest::placed;
using planetest::PlaneTest;

namespace {

// The radar's centre on a 640 x 480 screen; expectations multiply it by the screen scale, so at
// 800 x 600 the centre is (681.25, 118.75).
constexpr float kRadarX = 545.0f, kRadarY = 95.0f;

// One width and height shared by the captureless lambdas installed as screen services, which
// cannot capture a fixture member; SetUp and TearDown reset it to 640 x 480 so a size set by one
// test never reaches the next.
struct ScreenSize {
    static ScreenSize& current() {
        static ScreenSize size;
        return size;
    }
    int32_t width = 640, height = 480;
};

// An object of group 9 that reports a plane state.
class StatedObject final : public TestObject {
public:
    // The object joins the side-B group bit, and its plane state is fixed for its whole life.
    StatedObject(int32_t id, LgVector at, int32_t plane_state)
        : TestObject(id, 1u << kTvGroupSideB, at), plane_state_(plane_state) {}
    // Only the plane-state property is answered here; every other property falls through to
    // TestObject, so position and the rest behave as for a plain test object.
    OmResult GetProperty(uint32_t property, uintptr_t* out) override {
        if (property == kTvPlanePropState) {
            *out = static_cast<uintptr_t>(plane_state_);
            return OM_S_OK;
        }
        return TestObject::GetProperty(property, out);
    }

private:
    int32_t plane_state_;
};

// A game that also answers as a client game: the query hands back itself as ITvGame with an added
// reference, as a successful query must, and any other interface goes to GameProbe.
class NetworkedGame final : public gametest::GameProbe {
public:
    OmResult QueryInterface(const GUID& iid, void** out) override {
        if (iid == IID_ITvClientGame) {
            AddRef();
            *out = static_cast<ITvGame*>(this);
            return OM_S_OK;
        }
        return GameProbe::QueryInterface(iid, out);
    }
};

class CockpitHud : public PlaneTest {
protected:
    // PlaneTest::SetUp runs first so the world and game exist before the services, box, mission
    // and plane are set on them.
    void SetUp() override {
        PlaneTest::SetUp();
        TvFrontEndServices services = landscapetest::recording_services();
        services.get_screen_width = [] { return ScreenSize::current().width; };
        services.get_screen_height = [] { return ScreenSize::current().height; };
        TvInstallFrontEndServices(&services);
        ScreenSize::current() = {};
        // A map box of 1024 x 2048: radar scales 0.5 across x and 0.25 along z.
        LgBBox* box = LgWorldGetBoundingBox(world);
        box->inf = {0, 100, 0};
        box->sup = {1024, 1000, 2048};
        // The fixture's own reference is dropped once the game has the mission; the raw pointer is
        // still read later for the texts the display printed.
        mission = new gametest::FakeMission;
        game->SetMission(mission);
        mission->Release();
        // The player plane sits at the middle of the box, (512, 1024), so its own blip is drawn at
        // the radar's centre.
        plane = make_plane(kTvFlagPlayerPlane, placed({512, 600, 1024}));
        view = std::make_unique<landscapetest::ViewCamera>(LgVector{0, 0, 0}, LgVector{0, 0, 1});
    }
    // The view camera goes before the base teardown, and the screen size is reset for the next
    // test.
    void TearDown() override {
        view.reset();
        ScreenSize::current() = {};
        PlaneTest::TearDown();
    }
    // The fans drawn by the whole display.
    std::vector<enginetest::SubmittedDraw> hud() {
        // Draws are cleared after the camera begins, so the returned list holds only what
        // DrawCockpitHud submitted.
        EXPECT_TRUE(view->begin());
        device.draws.clear();
        EXPECT_EQ(plane->DrawCockpitHud(), OM_S_OK);
        view->end();
        return device.draws;
    }
    std::vector<enginetest::SubmittedDraw> radar() {
        EXPECT_TRUE(view->begin());
        device.draws.clear();
        // Only the radar is drawn here, without dial, needle or ordnance, so its lists start with
        // the disc.
        EXPECT_EQ(tvplane::draw_radar(parts(plane), 0.1f), OM_S_OK);
        view->end();
        return device.draws;
    }
    // A plane released before the test ends, while the textures it holds still live.
    void let_go(TavrinPlane* made) {
        // Taking the plane out of the fixture's planes list before releasing it leaves that list
        // holding only planes still alive.
        std::erase(planes, static_cast<ITvPlane*>(made));
        made->Release();
    }
    // Objects go into the fixture's game unless another game is given; the returned pointer stays
    // usable only while that game holds the object, since the local reference is released at once.
    TestObject* enemy(int32_t id, LgVector at, int32_t plane_state = kTvPlaneFlying,
                      ITvGame* in = nullptr) {
        auto* o = new StatedObject(id, at, plane_state);
        EXPECT_EQ((in ? in : game)->AddObject(o, 0x1c0, 0), OM_S_OK);
        o->Release();
        return o;
    }

    gametest::FakeMission* mission = nullptr;
    TavrinPlane* plane = nullptr;
    std::unique_ptr<landscapetest::ViewCamera> view;
};

// A tolerance of 0.001 screen units; the label names the shape in a failure message.
void expect_at(const LgIm3DScreenVertex& v, float x, float y, const char* what) {
    EXPECT_NEAR(v.x, x, 1e-3f) << what;
    EXPECT_NEAR(v.y, y, 1e-3f) << what;
}

} // namespace

TEST_F(CockpitHud, ScalesTheLayoutToTheScreen) {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{800, 600}}) {
        SCOPED_TRACE(w);
        ScreenSize::current() = {w, h};
        // At 800 x 600 both factors are 1.25, so the dial's far corner (128.5, 128.5) moves to
        // (160.625, 160.625).
        const float sx = float(w) / 640.0f, sy = float(h) / 480.0f;
        const auto draws = hud();
        // Dial, needle, radar disc, compass and the plane's own blip.
        ASSERT_EQ(draws.size(), 5u);
        for (const auto& d : draws) EXPECT_EQ(d.type, 5);
        const auto& dial = draws[0].vertices;
        ASSERT_EQ(dial.size(), 4u);
        expect_at(dial[0], 0.5f * sx, 0.5f * sy, "dial");
        expect_at(dial[1], 0.5f * sx, 128.5f * sy, "dial");
        expect_at(dial[2], 128.5f * sx, 128.5f * sy, "dial");
        EXPECT_EQ(dial[2].u, 1.0f);
        EXPECT_EQ(dial[1].v, 1.0f);
        EXPECT_EQ(dial[0].z, 10.0f);
        EXPECT_EQ(dial[0].recipZ, 0.1f);
        EXPECT_EQ(dial[0].colour, 0xffffffffu);
        // The needle at throttle 0: angle 0.628.
        const float s = std::sin(0.628f), c = std::cos(0.628f);
        // At angle 0.628 the needle's pivot is about (64 - 20.56, 85 - 21.24) = (43.44, 63.76);
        // the 0.75 squashes its vertical swing.
        const float nx = 64 - 35 * s, ny = 85 - 35 * 0.75f * c;
        const auto& needle = draws[1].vertices;
        expect_at(needle[0], (nx - 16 * c - 32 * s) * sx, (ny - 32 * c + 16 * s) * sy, "needle");
        expect_at(needle[2], (nx + 16 * c) * sx, (ny - 16 * s) * sy, "needle");
        EXPECT_EQ(needle[0].z, 9.0f);
        // The radar disc: centre, then eleven rim points from angle 0.
        const auto& disc = draws[2].vertices;
        // Twelve vertices make a fan: the centre, then eleven rim points, the first 58 units right
        // of the centre.
        ASSERT_EQ(disc.size(), 12u);
        expect_at(disc[0], kRadarX * sx, kRadarY * sy, "radar centre");
        expect_at(disc[1], (kRadarX + 58) * sx, kRadarY * sy, "radar rim");
        EXPECT_EQ(disc[0].colour, 0x80ffffffu);
        EXPECT_NEAR(disc[0].u, 0.5f, 1e-6f);
        EXPECT_NEAR(disc[0].v, 0.5f, 1e-6f);
        // Heading north: the map turns by r = pi / 2 + pi - 1.57.
        EXPECT_NEAR(disc[1].u, 0.5f + 0.1f * std::cos(1.5707964f + 3.14159f - 1.57f), 1e-5f);
        const auto& compass = draws[3].vertices;
        // The compass lies 128 units from the radar centre at 0.785 radians, about (635.5, 185.5)
        // at 640 x 480.
        expect_at(compass[0], (kRadarX + 128 * std::cos(0.785f)) * sx,
                  (kRadarY + 128 * std::sin(0.785f)) * sy, "compass");
        EXPECT_EQ(compass[0].z, 8.0f);
        // The plane's own blip sits at the centre.
        const auto& own = draws[4].vertices;
        // Each blip's first vertex is 5.6 units from its position at 0.785 radians, about (548.96,
        // 98.96) for the plane's own.
        expect_at(own[0], (kRadarX + 5.6f * std::cos(0.785f)) * sx,
                  (kRadarY + 5.6f * std::sin(0.785f)) * sy, "own blip");
        EXPECT_EQ(own[0].colour >> 24, 255u);
    }
    EXPECT_NEAR(545.0f * 1.25f, 681.25f, 0.0f);
    // The final values of device states 6, 4, 9 and 10 after the last drawn display.
    EXPECT_EQ(device.states[6], 1u);
    EXPECT_EQ(device.states[4], 1u);
    EXPECT_EQ(device.states[9], 5u);
    EXPECT_EQ(device.states[10], 6u);
}

TEST_F(CockpitHud, DamageMarksFillTheDialAndTheSplatFlashesOnTheNewest) {
    struct Case {
        float damage;
        float hit;
        size_t marks;
        bool splat;
    };
    // Damage 2.3 gives three marks and 10 gives ten; a splat needs both marks and a nonzero hit
    // indicator, so damage 0 with hit 0.5 draws neither.
    for (const Case c :
         {Case{0.0f, 0.5f, 0, false}, Case{2.3f, 0.0f, 3, false}, Case{2.3f, 0.5f, 3, true},
          Case{10.0f, 0.0f, 10, false}, Case{10.0f, 0.5f, 10, true}}) {
        SCOPED_TRACE(c.damage);
        plane->damage = c.damage;
        plane->hit_indicator = c.hit;
        const auto draws = hud();
        // The five fixed fans come first, then the marks in order, then the splat last.
        ASSERT_EQ(draws.size(), 5u + c.marks + (c.splat ? 1 : 0));
        if (c.marks == 0) continue;
        // The first mark, at angle 0.9106.
        const float s = std::sin(0.9106f), k = std::cos(0.9106f);
        // The first mark is about (64 - 33.17, 85 + 24.47) = (30.83, 109.47); the 0.95 squashes
        // the vertical.
        const float mx = 64 - 42 * s, my = 85 + 42 * 0.95f * k;
        expect_at(draws[5].vertices[0], mx - 4 * k - 8 * s, my - 8 * k + 4 * s, "first mark");
        if (!c.splat) continue;
        const auto& splat = draws.back().vertices;
        // Each mark steps back 0.18212 radians, so with three marks the newest sits at 0.9106 -
        // 0.36424 = 0.54636.
        const float a = 0.9106f - 0.18212f * float(c.marks - 1);
        const float cx = 64 - 42 * std::sin(a), cy = 85 + 42 * 0.95f * std::cos(a);
        expect_at(splat[0], cx - 15, cy - 15, "splat");
        expect_at(splat[2], cx + 15, cy + 15, "splat");
        // Hit 0.5 gives alpha 96 + 63 = 159 on white.
        EXPECT_EQ(splat[0].colour, (uint32_t(int(192 * 0.5f) + 63) << 24) | 0xffffffu);
    }
}

TEST_F(CockpitHud, OrdnanceIconBoostGaugeAndTheCount) {
    plane->ordinance_type = 1; // bombs
    plane->ordinance_count = 7;
    plane->boost_time = 5.0f;
    auto draws = hud();
    // After the five fixed fans: the 32-unit ordnance icon, the boost gauge and its red
    // half-transparent bar.
    ASSERT_EQ(draws.size(), 5u + 3u);
    expect_at(draws[5].vertices[0], 36, 70, "icon");
    expect_at(draws[5].vertices[2], 68, 102, "icon");
    expect_at(draws[6].vertices[2], 268.5f, 129.5f, "gauge");
    const auto& bar = draws[7].vertices;
    expect_at(bar[2], 145 + 92.5f, 28, "a full boost");
    EXPECT_EQ(bar[0].colour, 0x80ff0000u);
    ASSERT_FALSE(mission->texts.empty());
    EXPECT_EQ(mission->texts.back(), "7");
    // The count is printed through the mission at (66, 68), beside the icon.
    EXPECT_EQ(mission->text_x, 66.0f);
    EXPECT_EQ(mission->text_y, 68.0f);

    plane->ordinance_type = 0;
    plane->ordinance_count = 0;
    plane->boost_time = 0.0f;
    draws = hud();
    // Without ordnance or boost, no icon or gauge is drawn, yet the mission still receives the
    // count "0".
    EXPECT_EQ(draws.size(), 5u) << "no icon, no gauge";
    EXPECT_EQ(mission->texts.back(), "0") << "the count always";
}

TEST_F(CockpitHud, BlipsByOffsetRimBoxAndState) {
    // 40 world units along x at the 0.5 scale make 20 radar units, drawn to the left of the
    // centre.
    enemy(20, {512 + 40, 600, 1024});  // 20 radar units to the right
    // 400 along z at the 0.25 scale make 100, past the rim, so the blip is pulled in to 46 units
    // and drawn at half alpha.
    enemy(21, {512, 600, 1024 + 400}); // 100 ahead: drawn at the rim
    // Objects outside the world box and objects in the off-map state get no blip.
    enemy(22, {2000, 600, 1024});      // outside the world box
    enemy(23, {512, 600, 1000}, kTvPlaneOffMap);
    const auto draws = radar();
    // Disc, compass, the two blips, the plane's own.
    ASSERT_EQ(draws.size(), 5u);
    const float c = 5.6f * std::cos(0.785f), s = 5.6f * std::sin(0.785f);
    const auto& right = draws[2].vertices;
    expect_at(right[0], kRadarX - 20 + c, kRadarY + s, "right of the plane");
    EXPECT_EQ(right[0].colour >> 24, 255u);
    EXPECT_EQ(right[0].z, 9.0f);
    // A blip's texture coordinates sit 0.7 from the middle at 0.785 radians.
    EXPECT_NEAR(right[0].u, 0.7f * std::cos(0.785f) + 0.5f, 1e-6f);
    const auto& ahead = draws[3].vertices;
    expect_at(ahead[0], kRadarX + c, kRadarY - 46 + s, "at the rim");
    EXPECT_EQ(ahead[0].colour >> 24, 128u);
}

TEST_F(CockpitHud, NetworkedBlipsFadeWithAltitudeOnTheMultiplayerMaps) {
    struct Case {
        int32_t mission;
        float above; // over the world's bottom
        uint32_t alpha;
    };
    // On missions 101, 102 and 103 the networked blip's alpha depends on its height over the box's
    // bottom at y 100; on mission 7 it stays opaque even at the bottom.
    const Case cases[] = {{101, 225, 127}, {101, 300, 255}, {101, 150, 0},
                          {102, 115, 127}, {103, 165, 127}, {7, 0, 255}};
    for (const Case c : cases) {
        SCOPED_TRACE(c.mission);
        gametest::TestSettings settings;
        settings.settings.mission_number = c.mission;
        auto* net = new NetworkedGame;
        ASSERT_EQ(net->BeginSession(&settings.settings), OM_S_OK);
        enemy(30, {512 + 40, 100 + c.above, 1024}, kTvPlaneFlying, net);
        // The plane reads its objects through the networked game only for this radar, and is given
        // back the fixture's game before any assertion can leave the loop.
        plane->game = net;
        const auto draws = radar();
        plane->game = game;
        // Disc, compass, the enemy's blip and the plane's own.
        ASSERT_EQ(draws.size(), 4u);
        EXPECT_EQ(draws[2].vertices[0].colour >> 24, c.alpha);
        // The session is ended before the last reference goes.
        net->Destroy();
        net->Release();
    }
}

// The map's "mapwater" picture as the landscape leaves it: in the current texture
// dictionary, here side x side pixels of one engine format (0x200 5-6-5, 0x500 8-8-8-8), all
// `fill`. The dictionary is current while the picture lives; a plane made meanwhile takes the
// picture as its own.
class WaterPicture {
public:
    // The previous current dictionary is saved first; the depth is 32 bits for 0x500 and 16
    // otherwise.
    WaterPicture(gametest::RasterDevice& rasters, int32_t side, int32_t format, uint32_t fill)
        : rasters_(rasters), previous_(LgTexDictionaryGetCurrent()) {
        raster_ =
            LgRasterCreate(side, side, format == 0x500 ? 32 : 16, LgRasterTypeTexture | format);
        for (int32_t row = 0; row < side; ++row)
            for (int32_t column = 0; column < side; ++column) set(column, row, fill);
        LgTexture* texture = LgTextureCreate(raster_);
        LgTextureSetName(texture, "mapwater");
        dictionary_ = LgTexDictionaryCreate();
        LgTexDictionaryAddTexture(dictionary_, texture);
        LgTexDictionarySetCurrent(dictionary_);
    }
    // The previous dictionary is made current again before this one is destroyed, so a destroyed
    // dictionary is never current.
    ~WaterPicture() {
        LgTexDictionarySetCurrent(previous_);
        LgTexDictionaryDestroy(dictionary_);
    }
    WaterPicture(const WaterPicture&) = delete;
    WaterPicture& operator=(const WaterPicture&) = delete;

    // Copies depth / 8 bytes, 2 for 5-6-5 and 4 for 8-8-8-8; column and row must be below the
    // side.
    void set(int32_t column, int32_t row, uint32_t pixel) {
        const int32_t bytes = LgRasterGetDepth(raster_) / 8;
        std::memcpy(rasters_.pixels(raster_) + row * LgRasterGetStride(raster_) + column * bytes,
                    &pixel, size_t(bytes));
    }

private:
    // Gives write access to the raster's pixels; it must outlive the picture.
    gametest::RasterDevice& rasters_;
    LgTexDictionary* previous_;
    LgTexDictionary* dictionary_ = nullptr;
    LgRaster* raster_ = nullptr;
};

TEST_F(CockpitHud, TheMapWaterPictureDecidesCrashOnContact) {
    plane->crash_on_contact = 1;
    // With no picture in the dictionary the radar pass clears the flag.
    tvplane::draw_radar(parts(plane), 0.1f);
    EXPECT_EQ(plane->crash_on_contact, 0) << "a map without a water picture is all land";

    gametest::RasterDevice rasters;
    WaterPicture picture(rasters, 128, 0x200, 0x001f);
    // The plane at (512, 1024) reads u = v = 0.5, so 0.5 x 127 = 63.5, pixel (63, 63).
    picture.set(63, 63, 0); // land under the middle of the map
    // This plane is made while the picture is current, so it takes the picture as its own.
    TavrinPlane* over = make_plane(kTvFlagPlayerPlane, placed({512, 600, 1024}));
    tvplane::draw_radar(parts(over), 0.1f);
    EXPECT_EQ(over->crash_on_contact, 0) << "over land";
    // At x 100 the plane reads u of about 0.098, column 12, which keeps the water fill.
    LgMatrix west = placed({100, 600, 1024});
    over->SetProperty(kTvPropMatrix, reinterpret_cast<uintptr_t>(&west));
    tvplane::draw_radar(parts(over), 0.1f);
    EXPECT_EQ(over->crash_on_contact, 1) << "over water";
    let_go(over);
}

TEST_F(CockpitHud, OpaqueBlackStoredAsTheDarkestVisiblePixelIsLand) {
    gametest::RasterDevice rasters;
    // A colour-keyed 5-6-5 device: 0 is kept for transparent, opaque black becomes 1.
    LgEngineInstancePtr->standardFunctions.slot[LgStdRGBAToPixel] = [](void* out, void* in,
                                                                       int32_t) -> int32_t {
        const auto* c = static_cast<const LgRGBA*>(in);
        uint32_t pixel =
            uint32_t(c->red & 0xf8) << 8 | uint32_t(c->green & 0xfc) << 3 | uint32_t(c->blue) >> 3;
        // Opaque black would pack to 0, the transparent key, so it is stored as 1.
        if (c->alpha != 0 && pixel == 0) pixel = 1;
        *static_cast<uint32_t*>(out) = c->alpha != 0 ? pixel : 0;
        return 1;
    };
    const LgRGBA black{0, 0, 0, 255};
    const uint32_t stored_black = LgRGBAToPixel(&black, 0x200);
    ASSERT_EQ(stored_black, 1u);
    // Every pixel starts as white, which is not land by the rule tested here.
    WaterPicture picture(rasters, 128, 0x200, 0xffff);
    picture.set(63, 63, stored_black);
    TavrinPlane* over = make_plane(kTvFlagPlayerPlane, placed({512, 600, 1024}));
    tvplane::draw_radar(parts(over), 0.1f);
    EXPECT_EQ(over->crash_on_contact, 0) << "opaque black is land";
    // A pixel value of 2 differs from stored black, so it reads as water.
    picture.set(63, 63, 0x0002);
    tvplane::draw_radar(parts(over), 0.1f);
    EXPECT_EQ(over->crash_on_contact, 1) << "any other colour is water";
    let_go(over);
}

TEST_F(CockpitHud, APlaneTaxisOffAnAllLandPictureOfAnySizeAndCrashesOnWater) {
    // The map box is 1024 x 2048; the plane rolls north from (500, 500) at full throttle,
    // the display drawn after every update as the game does.
    struct Case {
        int32_t side, format;
        uint32_t land, water;
        bool water_under_the_plane;
        int32_t state;
    };
    // Three all-land pictures of differing size and format let the plane take off; water under the
    // start crashes it in either format.
    const Case cases[] = {
        {256, 0x200, 0, 0x001f, false, kTvPlaneFlying},
        {256, 0x500, 0xff000000u, 0xff0000ffu, false, kTvPlaneFlying},
        {64, 0x200, 0, 0x001f, false, kTvPlaneFlying},
        {128, 0x200, 0, 0x001f, true, kTvPlaneCrashed},
        {256, 0x500, 0xff000000u, 0xff0000ffu, true, kTvPlaneCrashed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " x " << c.side << " format " << c.format
                                        << (c.water_under_the_plane ? " water" : " land"));
        gametest::RasterDevice rasters;
        WaterPicture picture(rasters, c.side, c.format, c.land);
        // The pixel under the start, (u, v) = (500 / 1024, 500 / 2048).
        if (c.water_under_the_plane)
            picture.set(int32_t(500.0f / 1024.0f * float(c.side - 1)),
                        int32_t(500.0f / 2048.0f * float(c.side - 1)), c.water);
        TavrinPlane* taxiing = make_plane(0, placed({500, planetest::kGround + 2, 500}));
        ASSERT_EQ(taxiing->state, kTvPlaneTaxiing);
        taxiing->throttle = 1.0f;
        // At most 121 updates, stopping as soon as the plane leaves the taxiing state.
        for (int32_t step = 1; step <= 121 && taxiing->state == kTvPlaneTaxiing; ++step) {
            tvplane::draw_radar(parts(taxiing), 0.1f);
            taxiing->Update();
        }
        EXPECT_EQ(taxiing->state, c.state);
        // A crash before z 501 shows it happened at the start rather than further north.
        if (c.state == kTvPlaneCrashed) EXPECT_LT(taxiing->matrix->pos.z, 501.0f) << "there";
    }
}

// The texture reader of a map without its own "mapwater": only ".\Ui\" may hold one, a
// 128 x 128 5-6-5 picture, all land but for water under (500, 500) of the 1024 x 2048 box.
namespace {

struct UiWater {
    // The flag lives in a static because the read callback is a plain function that cannot
    // capture.
    static bool& present() {
        static bool ui = false;
        return ui;
    }
    // Names other than "mapwater" go to the usual test reader; "mapwater" is made only when the
    // flag is set and the image path is ".\Ui\", and otherwise nothing is returned.
    static LgTexture* read(const char* name, const char* mask) {
        if (std::string(name) != "mapwater") return landscapetest::noted_texture(name, mask);
        const char* path = LgImageGetPath();
        if (!present() || path == nullptr || std::string(path) != ".\\Ui\\") return nullptr;
        LgRaster* raster = LgRasterCreate(128, 128, 16, LgRasterTypeTexture | 0x200);
        uint8_t* pixels = nullptr;
        if (raster == nullptr || (pixels = LgRasterLock(raster, 0, LgRasterLockWrite)) == nullptr)
            return nullptr;
        const uint16_t water = 0x001f;
        // One water pixel at row int(0.244 x 127) = 31, column int(0.488 x 127) = 62, two bytes
        // each.
        std::memcpy(pixels + int32_t(500.0f / 2048.0f * 127.0f) * LgRasterGetStride(raster) +
                        int32_t(500.0f / 1024.0f * 127.0f) * 2,
                    &water, 2);
        // The raster is unlocked before a texture is made from it.
        LgRasterUnlock(raster);
        LgTexture* texture = LgTextureCreate(raster);
        LgTextureSetName(texture, name);
        return texture;
    }
};

} // namespace

// A map without "mapwater" leaves the plane the picture of ".\Ui\", and the radar tests the
// plane's own picture whatever the current dictionary holds later: the plane crashes where
// its picture marks water, and without a picture takes off.
TEST_F(CockpitHud, TheRadarTestsThePlanesOwnWaterPictureFromUiWhenTheMapHasNone) {
    // The fixture's plane is released first, so each case's plane is the only one drawing the
    // radar.
    let_go(plane);
    plane = nullptr;
    enum Later { kSameDictionary, kEmptyDictionary, kAllWaterDictionary };
    struct Case {
        bool ui_picture;
        Later later; // the current dictionary once the plane is made
        int32_t state;
    };
    // The Ui picture crashes the plane even once the current dictionary is empty, and without it
    // the plane flies even over an all-water dictionary, so only the plane's own picture counts.
    const Case cases[] = {
        {true, kSameDictionary, kTvPlaneCrashed},
        {false, kSameDictionary, kTvPlaneFlying},
        {true, kEmptyDictionary, kTvPlaneCrashed},
        {false, kAllWaterDictionary, kTvPlaneFlying},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.ui_picture ? "Ui picture" : "no picture")
                                        << ", later dictionary " << int(c.later));
        gametest::RasterDevice rasters;
        UiWater::present() = c.ui_picture;
        // The callback is installed before loading, so the map's texture reads go through it.
        LgTextureSetReadCallBack(UiWater::read);
        ASSERT_EQ(landscape->LoadMap("flat"), OM_S_OK);
        // The loaded map brings a new world, so the fixture's pointer is refreshed and its box set
        // again to 1024 x 2048.
        landscape->GetWorld(&world);
        LgBBox* box = LgWorldGetBoundingBox(world);
        box->inf = {0, 100, 0};
        box->sup = {1024, 1000, 2048};
        TavrinPlane* taxiing = make_plane(0, placed({500, planetest::kGround + 2, 500}));
        ASSERT_EQ(taxiing->state, kTvPlaneTaxiing);
        EXPECT_EQ(taxiing->cockpit_textures[kTvCockpitMapWater] != nullptr, c.ui_picture);

        LgTexDictionary* const previous = LgTexDictionaryGetCurrent();
        LgTexDictionary* empty = nullptr;
        std::optional<WaterPicture> all_water;
        if (c.later == kEmptyDictionary) LgTexDictionarySetCurrent(empty = LgTexDictionaryCreate());
        if (c.later == kAllWaterDictionary) all_water.emplace(rasters, 128, 0x200, 0x001f);
        taxiing->throttle = 1.0f;
        for (int32_t step = 1; step <= 121 && taxiing->state == kTvPlaneTaxiing; ++step) {
            tvplane::draw_radar(parts(taxiing), 0.1f);
            taxiing->Update();
        }
        EXPECT_EQ(taxiing->state, c.state);
        // Destroying the all-water picture first restores the dictionary that was current before
        // it.
        all_water.reset();
        if (empty != nullptr) {
            LgTexDictionarySetCurrent(previous);
            LgTexDictionaryDestroy(empty);
        }
        let_go(taxiing);
    }
    // Later tests get the usual texture reader again.
    LgTextureSetReadCallBack(landscapetest::noted_texture);
}

TEST_F(CockpitHud, TheCameraHookDrawsPlanesOnly) {
    ASSERT_TRUE(view->begin());
    device.draws.clear();
    EXPECT_EQ(TvDrawPlaneCockpit(plane, view->camera), OM_S_OK);
    const size_t plane_draws = device.draws.size();
    // The player plane draws at least the five fixed fans.
    EXPECT_GE(plane_draws, 5u);
    TavrinAIPlane* ai = make_plane<TavrinAIPlane>(kTvFlagPlayerPlane, placed({512, 600, 1024}));
    EXPECT_EQ(TvDrawPlaneCockpit(ai, view->camera), OM_S_OK);
    EXPECT_GT(device.draws.size(), plane_draws) << "mission planes answer as AI planes";
    const size_t before = device.draws.size();
    // A plain object and a null pointer both return success but draw nothing.
    TestObject thing(90, 0);
    EXPECT_EQ(TvDrawPlaneCockpit(&thing, view->camera), OM_S_OK);
    EXPECT_EQ(TvDrawPlaneCockpit(nullptr, view->camera), OM_S_OK);
    EXPECT_EQ(device.draws.size(), before);
    view->end();
}
