// The demo set's INI files against the keys their readers take: planes, ground kinds,
// ordnance, shrapnel, the map, the lens flare, texture loads, sounds and the front end's files.
#include "tests/tools/demodata/demodata_fixture.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

namespace demodatatest {
namespace {

namespace fs = std::filesystem;

// Takes a path relative to the program directory and is true only for a regular file, so a
// directory with the same name fails.
bool exists(const std::string& relative) {
    return fs::is_regular_file(program_dir() + "/" + relative);
}

// The sections of sounds.ini: every sound name the data may use.
std::set<std::string> sound_names() {
    Ini sounds("sound/sounds.ini");
    std::vector<std::string> s = sounds.sections();
    // Duplicate section names collapse in the set. Callers only test membership, so the order and
    // the count of sections do not matter.
    return {s.begin(), s.end()};
}

// Lists only the direct subdirectories and sorts them by name, because std::filesystem gives no
// order for directory iteration.
std::vector<std::string> subdirectories(const std::string& relative) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(program_dir() + "/" + relative))
        if (e.is_directory()) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Checks every INI file except SHRAPNEL.INI. Each one must parse and hold at least one section,
// and the file name is streamed into each failure. The test fails outright if fewer than 30 files
// are found, so an empty search cannot pass by checking nothing.
TEST_F(DemoDataTest, EveryIniFileLoadsThroughThePropertySheet) {
    const std::vector<std::string> files = files_ending({".ini"});
    ASSERT_GE(files.size(), 30u);
    for (const std::string& f : files) {
        if (f.ends_with("SHRAPNEL.INI")) continue; // a plain word list, not a property sheet
        Ini ini(f);
        EXPECT_TRUE(ini.loaded()) << f;
        EXPECT_FALSE(ini.sections().empty()) << f;
    }
}

TEST_F(DemoDataTest, PlanesHaveEveryKeyOfTheirSectionsAndTheirModelAndShadow) {
    const std::set<std::string> sounds = sound_names();
    // The list also holds non-plane folders such as textures, which the loop below skips. The
    // seven ids must be present, but extra plane folders are allowed.
    const std::vector<std::string> planes = subdirectories("objects/planes");
    for (const char* id : {"aircodh2", "tavrincamel", "fokkertriplane", "handleypage",
                           "multitavrincamel", "multifokkertriplane", "multihandleypage"})
        EXPECT_NE(std::find(planes.begin(), planes.end(), id), planes.end()) << id;
    // Maps each section to the keys it must hold. Every section except sound and appearance must
    // give a number for each key.
    const std::vector<std::pair<const char*, std::vector<const char*>>> keys = {
        {"physics",
         {"divespeed", "highspeed", "cruisespeed", "climbspeed", "stallspeed", "accel", "roll",
          "turn", "pitch", "lift", "ceiling", "drag", "energyconvert"}},
        {"collision",
         {"frontlength", "backlength", "portlength", "starboardlength", "uplength", "downlength"}},
        {"armaments", {"endurance", "firerate", "fireon", "fireoff", "radarmin", "radarmax"}},
        {"appearance", {"dff", "shadow", "shadowoffset", "diffuse", "ambient", "specular"}},
        {"sound",
         {"engine", "machinegun", "hitsound", "althitsound", "explosion", "rocket", "bomb",
          "spiral"}},
    };
    for (const std::string& plane : planes) {
        // textures holds the shared plane pictures and no plane.ini, so it is not a plane.
        if (plane == "textures") continue;
        SCOPED_TRACE(plane);
        Ini ini("objects/planes/" + plane + "/plane.ini");
        for (const auto& [section, names] : keys)
            for (const char* key : names) {
                const auto value = ini.get(section, key);
                // ASSERT stops the test at the first missing key. That is what lets the
                // dereferences below rely on the dff, shadow, sound and spiral keys being present.
                ASSERT_TRUE(value.has_value()) << section << "/" << key;
                // Every value is read into 32 characters, numbers with %f.
                EXPECT_LT(value->size(), 32u) << key;
                float number;
                // Sound and appearance values include names of files and sounds, so only the other
                // sections are checked for a leading float: sscanf returns 1 for "12.5" and 0 for
                // "fast".
                if (std::string(section) != "sound" && std::string(section) != "appearance") {
                    EXPECT_EQ(std::sscanf(value->c_str(), "%f", &number), 1) << key;
                }
            }
        // The model is looked up in the plane's own folder, while the shadow below is looked up in
        // the shared textures folder.
        EXPECT_TRUE(exists("objects/planes/" + plane + "/" + *ini.get("appearance", "dff")));
        // The shadow is read as "CLEAR" with the value as its mask, from the plane textures.
        EXPECT_TRUE(exists("objects/planes/textures/clear.bmp"));
        EXPECT_TRUE(exists("objects/planes/textures/" + *ini.get("appearance", "shadow")));
        // spiral is left out because it names a file under sound/, checked after the loop, and not
        // a section of sounds.ini.
        for (const char* key :
             {"engine", "machinegun", "hitsound", "althitsound", "explosion", "rocket", "bomb"}) {
            const std::string name = *ini.get("sound", key);
            EXPECT_TRUE(sounds.count(name)) << key << " " << name;
            // AI planes play the engine sound with "AI" appended.
            if (std::string(key) == "engine") {
                // For example, an engine value "X" needs both "X" and "XAI" as sections.
                EXPECT_TRUE(sounds.count(name + "AI")) << name;
            }
        }
        EXPECT_TRUE(exists("sound/" + *ini.get("sound", "spiral")));
    }
}

TEST_F(DemoDataTest, GroundKindsGiveTheirModelsDamageStagesPickupsAndGuns) {
    const std::set<std::string> sounds = sound_names();
    std::set<std::string> shrapnel;
    // Collects the stems of the .dff pieces, so "stone.dff" becomes "stone". A ground kind's
    // shrapnel list must use these names.
    for (const auto& e : fs::directory_iterator(program_dir() + "/objects/ground/shrapnel"))
        if (e.path().extension() == ".dff") shrapnel.insert(e.path().stem().string());
    ASSERT_EQ(shrapnel.size(), 2u);

    // The expected shape of one ground kind: its folder name, how many model files it resolves to,
    // and the pickup value, or nullptr for none.
    struct Kind {
        const char* name;
        int models; // the intact model and its damage stages or destroyed model
        const char* pickup;
    };
    const Kind kinds[] = {{"takeoffpoint", 1, nullptr},  {"hangar", 2, nullptr},
                          {"tent", 3, nullptr},          {"rocketpickup", 1, "rockets"},
                          {"healthpickup", 1, "health"}, {"ammodump", 1, nullptr},
                          {"aagun", 1, nullptr}};
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        const std::string dir = std::string("objects/ground/") + k.name + "/";
        Ini ini(dir + "ground.ini");
        int models = 0;
        // The intact model counts only if its file exists, so a missing file shows up as a wrong
        // model count rather than as a separate failure.
        if (auto dff = ini.get("appearance", "dff"); dff && exists(dir + *dff)) ++models;
        // A deaddff replaces the damage stages in this count, so such a kind reaches at most 2.
        // The tent's 3 can only be met by the dff plus two damagedffN keys.
        if (auto dead = ini.get("appearance", "deaddff")) {
            EXPECT_TRUE(exists(dir + *dead));
            ++models;
        } else {
            // Stages 1 to 5 are looked up one by one, so a gap still counts the later stages: only
            // damagedff2 and damagedff4 present gives 2.
            for (int stage = 1; stage <= 5; ++stage)
                if (auto d = ini.get("appearance", ("damagedff" + std::to_string(stage)).c_str())) {
                    EXPECT_TRUE(exists(dir + *d)) << *d;
                    ++models;
                }
        }
        EXPECT_EQ(models, k.models);
        if (auto shadow = ini.get("appearance", "shadow")) {
            EXPECT_TRUE(exists("objects/ground/textures/" + *shadow));
        }
        if (auto pieces = ini.get("appearance", "shrapnel")) {
            // Each whitespace-separated word must be one of the stems found in the shrapnel
            // folder.
            for (const std::string& w : words(*pieces)) {
                EXPECT_TRUE(shrapnel.count(w)) << w;
            }
        }
        // Both sides fall back to "", so a kind without a pickup passes when the key is absent and
        // fails when it names anything.
        EXPECT_EQ(ini.get("behaviour", "pickup").value_or(""), k.pickup ? k.pickup : "");
        if (k.pickup) {
            EXPECT_TRUE(ini.get("behaviour", "height").has_value());
            EXPECT_TRUE(ini.get("behaviour", "bubble").has_value());
        }
        // These sound keys are optional. Each one is checked only when present.
        for (const char* key : {"hitsound", "explosion", "breakage", "althitsound", "gunfire"})
            if (auto s = ini.get("sound", key)) {
                EXPECT_TRUE(sounds.count(*s)) << key << " " << *s;
            }
    }
    // The shared crate drawn over active pickups.
    EXPECT_TRUE(exists("objects/ground/ammodump/ammodump.dff"));
    // The aagun is read again for the keys only a gun carries: its firing timing and its gunfire
    // sound.
    Ini gun("objects/ground/aagun/ground.ini");
    for (const char* key : {"firerate", "fireon", "fireoff"})
        EXPECT_TRUE(gun.get("armaments", key).has_value()) << key;
    EXPECT_TRUE(gun.get("sound", "gunfire").has_value());
}

TEST_F(DemoDataTest, ShrapnelListNamesEveryPieceWithASize) {
    const std::string text = read_text(program_dir() + "/objects/ground/shrapnel/SHRAPNEL.INI");
    // Everything up to the first newline is skipped as a heading. A file without a newline fails
    // here.
    const size_t body = text.find('\n');
    ASSERT_NE(body, std::string::npos) << "the first line is a heading";
    const std::vector<std::string> w = words(text.substr(body + 1));
    // The words come in name–size pairs. An odd count stops the test here, so w[i + 1] below is
    // always in range.
    ASSERT_EQ(w.size() % 2, 0u);
    std::set<std::string> named;
    for (size_t i = 0; i < w.size(); i += 2) {
        float size = 0;
        // For a pair such as "rock 2.5", the size parses to 2.5 and must be above zero.
        EXPECT_EQ(std::sscanf(w[i + 1].c_str(), "%f", &size), 1);
        EXPECT_GT(size, 0.0f);
        EXPECT_TRUE(exists("objects/ground/shrapnel/" + w[i] + ".dff")) << w[i];
        named.insert(w[i]);
    }
    // Exactly two distinct names must appear. Repeated pairs are allowed as long as together they
    // cover both.
    EXPECT_EQ(named.size(), 2u);
}

TEST_F(DemoDataTest, OrdnanceTableHasTheFourKindsWithPicturesModelsAndSounds) {
    const std::set<std::string> sounds = sound_names();
    Ini ini("objects/ordinance/ordinance.ini");
    // The sections are numbered from 1, so ordinance1 to ordinance4 are the four kinds.
    for (int n = 1; n <= 4; ++n) {
        const std::string section = "ordinance" + std::to_string(n);
        SCOPED_TRACE(section);
        for (const char* key : {"name", "releasespeed", "maxspeed", "accel", "damage", "blast",
                                "size", "jitter", "groundhit", "raster"})
            EXPECT_TRUE(ini.get(section.c_str(), key).has_value()) << key;
        // The "?" fallback turns a missing raster into a failed file check instead of an
        // exception. The picture must exist both as given and with "m" appended.
        const std::string raster = ini.get(section.c_str(), "raster").value_or("?");
        EXPECT_TRUE(exists("objects/ordinance/" + raster + ".bmp"));
        EXPECT_TRUE(exists("objects/ordinance/" + raster + "m.bmp"));
        EXPECT_TRUE(sounds.count(ini.get(section.c_str(), "groundhit").value_or("?")));
        // Index 1 (bombs) and 2 (rockets) fly models; the tracers (0 and 3) none.
        const auto clump = ini.get(section.c_str(), "clump");
        // The index in the comment above counts from 0 and the section number from 1. So
        // ordinance2 (index 1) and ordinance3 (index 2) must name a clump, and ordinance1 and
        // ordinance4 must not.
        EXPECT_EQ(clump.has_value(), n == 2 || n == 3);
        if (clump) {
            EXPECT_TRUE(exists("objects/ordinance/" + *clump + ".dff"));
        }
    }
    // Together with the loop above, this pins the table to exactly four kinds.
    EXPECT_FALSE(ini.has_section("ordinance5"));
    // Each key under hitsounds maps to a sound name. Dereferencing is sound here because each key
    // comes from the section's own key list.
    const std::vector<std::string> hits = ini.keys("hitsounds");
    EXPECT_FALSE(hits.empty());
    for (const std::string& texture : hits)
        EXPECT_TRUE(sounds.count(*ini.get("hitsounds", texture.c_str()))) << texture;
}

TEST_F(DemoDataTest, MapNamesItsWorldSkyFacesFogAndAmbientSounds) {
    const std::set<std::string> sounds = sound_names();
    Ini ini("maps/demo/map.ini");
    ASSERT_TRUE(ini.has_section("appearance"));
    EXPECT_TRUE(exists("maps/demo/" + ini.get("appearance", "bsp").value_or("?") + ".bsp"));
    // Five sky faces are named, with no downward face. Each face value is a picture name without
    // its .bmp extension.
    for (const char* face : {"front", "left", "back", "right", "up"})
        EXPECT_TRUE(exists("maps/demo/" + ini.get("appearance", face).value_or("?") + ".bmp"))
            << face;
    for (const char* texture : {"map", "mapwater", "detail"})
        EXPECT_TRUE(exists(std::string("maps/demo/") + texture + ".bmp")) << texture;
    int rgba[4];
    // fogcolour must hold four whitespace-separated integers.
    EXPECT_EQ(std::sscanf(ini.get("appearance", "fogcolour").value_or("").c_str(), "%d %d %d %d",
                          &rgba[0], &rgba[1], &rgba[2], &rgba[3]),
              4);
    EXPECT_TRUE(sounds.count(ini.get("sound", "wind").value_or("?")));
    EXPECT_TRUE(sounds.count(ini.get("sound", "forest").value_or("?")));
    // The third sound: the three bare entries after "forestmax" (name, low, high).
    const std::vector<std::string> keys = ini.keys("sound");
    const auto last = std::find(keys.begin(), keys.end(), "forestmax");
    // forestmax must be the fourth key from the end, as in [..., "forestmax", "S", "200", "600"].
    // If forestmax is absent, last equals end, the difference is 0, and the test stops.
    ASSERT_EQ(keys.end() - last, 4);
    EXPECT_TRUE(sounds.count(last[1])) << last[1];
    // The sound name is itself a key with an empty value, and the two numbers after it are also
    // bare keys.
    EXPECT_EQ(ini.get("sound", last[1].c_str()).value_or("?"), "");
    float height;
    EXPECT_EQ(std::sscanf(last[2].c_str(), "%f", &height), 1);
    EXPECT_EQ(std::sscanf(last[3].c_str(), "%f", &height), 1);
}

TEST_F(DemoDataTest, LensFlareAndTextureLoadsHaveTheirSections) {
    Ini flare("objects/particles/lensflare.ini");
    // A missing parts key becomes "0" and fails the lower bound. A non-numeric value makes
    // std::stoi throw.
    const int parts = std::stoi(flare.get("flare", "parts").value_or("0"));
    EXPECT_GE(parts, 1);
    EXPECT_LE(parts, 20);
    // offsetN and scaleN are numbered from 1 up to and including parts.
    for (int n = 1; n <= parts; ++n) {
        EXPECT_TRUE(flare.get("offsets", ("offset" + std::to_string(n)).c_str()).has_value());
        EXPECT_TRUE(flare.get("scales", ("scale" + std::to_string(n)).c_str()).has_value());
    }
    for (const char* picture :
         {"flarepart.bmp", "flareburst.bmp", "smoke.bmp", "smokem.bmp", "maroon.bmp", "maroonm.bmp",
          "hit.bmp", "hitm.bmp", "clod.bmp", "clodm.bmp", "cloth.bmp", "clothm.bmp"})
        EXPECT_TRUE(exists(std::string("objects/particles/") + picture)) << picture;
    Ini loads("texden.ini");
    // Each of the three sections must list all four texture sizes as keys.
    for (const char* section : {"demo", "objects", "planes"})
        for (const char* key : {"64", "128", "256", "512"})
            EXPECT_TRUE(loads.get(section, key).has_value()) << section << "/" << key;
}

TEST_F(DemoDataTest, EverySoundHasAChannelAndASampleAndEveryMusicEntryItsFile) {
    Ini channels("sound/channels.ini");
    const std::vector<std::string> c = channels.sections();
    const std::set<std::string> channel(c.begin(), c.end());
    for (const char* name : {"Device", "InGame", "InMenu"})
        EXPECT_TRUE(channel.count(name)) << name;
    // Every named channel section needs a Type. Empty names are skipped.
    for (const std::string& name : c)
        if (!name.empty()) {
            EXPECT_TRUE(channels.get(name.c_str(), "Type").has_value()) << name;
        }
    Ini sounds("sound/sounds.ini");
    // The names the program itself plays: menu sounds, the boost and the pickups.
    for (const char* name : {"Menu.Focus", "Menu.Click", "Boost", "Ammo", "Health", "BoostPickup"})
        EXPECT_TRUE(sounds.has_section(name)) << name;
    for (const std::string& name : sounds.sections()) {
        if (name.empty()) continue;
        SCOPED_TRACE(name);
        // The "?" fallback fails the check when Channel is missing, unless a channel section with
        // that name exists.
        EXPECT_TRUE(channel.count(sounds.get(name.c_str(), "Channel").value_or("?")));
        // A function sound reads no sample: its base sound ("Sound") is defined before it.
        if (const auto base = sounds.get(name.c_str(), "Sound")) {
            EXPECT_TRUE(sounds.has_section(base->c_str())) << *base;
            // A function sound skips the sample check completely.
            continue;
        }
        // Every other sound names its sample ("Menu.Focus" alone would be read as a file with
        // the extension "Focus"), a RIFF/WAVE file (PCM or IMA ADPCM).
        const auto sample = sounds.get(name.c_str(), "Sample");
        ASSERT_TRUE(sample.has_value());
        const std::string wav = read_text(program_dir() + "/sound/" + *sample);
        // At least 44 bytes are required, so both substr reads below have four bytes. The RIFF id
        // sits at offset 0 and the WAVE form type at offset 8.
        ASSERT_GE(wav.size(), 44u) << *sample;
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.substr(8, 4), "WAVE");
    }
    // The menus and the three missions' tracks, one entry for each player.
    Ini music("music.ini");
    // Each row gives the expected type, the file to probe and its leading four magic bytes.
    const struct {
        const char* type;
        const char* file;
        const char* magic;
    } entries[] = {{"streamed", "music/menu.wav", "RIFF"},
                   {"streamed", "music/mission.wav", "RIFF"},
                   {"dmusic", "music/dogfight.mid", "MThd"},
                   {"redbook", "cd/track01.wav", "RIFF"}};
    for (size_t n = 0; n < std::size(entries); ++n) {
        // The music sections are named "0" to "3" in table order.
        const std::string section = std::to_string(n);
        ASSERT_TRUE(music.has_section(section.c_str())) << section;
        EXPECT_EQ(music.get(section.c_str(), "type").value_or("?"), entries[n].type);
        // A redbook entry gives a track instead of a filename, but its table file is still checked
        // for its magic bytes below.
        if (std::string(entries[n].type) != "redbook")
            EXPECT_EQ(music.get(section.c_str(), "filename").value_or("?"), entries[n].file);
        else
            EXPECT_EQ(music.get(section.c_str(), "track").value_or("?"), "0");
        EXPECT_EQ(read_text(program_dir() + "/" + entries[n].file).substr(0, 4), entries[n].magic)
            << entries[n].file;
    }
    // With the loop above, this means exactly four entries.
    EXPECT_FALSE(music.has_section("4"));
}

// The key names of the control bindings (a single character stands for itself).
bool known_key(const std::string& name) {
    // Built once on first call and shared by every later call.
    static const std::set<std::string> table = {
        "leftarrow", "rightarrow", "uparrow", "downarrow", "leftshift", "rightshift",  "leftctrl",
        "rightctrl", "tab",        "keypad0", "keypad1",   "keypad2",   "keypad3",     "keypad4",
        "keypad5",   "keypad6",    "keypad7", "keypad8",   "keypad9",   "keypadenter", "spacebar",
        "return",    "backspace",  "f1",      "f2",        "f3",        "f4"};
    // Any single character passes, so "a" is accepted, while "ab" passes only if it is listed.
    return name.size() == 1 || table.count(name) > 0;
}

TEST_F(DemoDataTest, SettingsAndLayoutsBindEveryControlOfPlayerOne) {
    const char* axes[] = {"Player1Roll", "Player1Pitch", "Player1Throttle"};
    const char* buttons[] = {"Player1Fire",     "Player1Secondary", "Player1Special",
                             "Player1Camera",   "Player1CamAbove",  "Player1CamLeft",
                             "Player1CamRight", "Player1CamBehind"};
    // The main settings and the four layout files must each bind every axis and button of player
    // one.
    for (const char* file :
         {"aerovant.ini", "keyboard.ini", "mousekeys.ini", "joystick.ini", "joystickkeys.ini"}) {
        SCOPED_TRACE(file);
        Ini ini(file);
        EXPECT_TRUE(ini.has_section("Player1"));
        for (const char* axis : axes) {
            // A missing type becomes "?", which falls to the else branch and fails the
            // mouse/joystick check.
            const std::string type = ini.get(axis, "type").value_or("?");
            if (type == "keyboard") {
                EXPECT_TRUE(known_key(ini.get(axis, "upkey").value_or("?"))) << axis;
                EXPECT_TRUE(known_key(ini.get(axis, "downkey").value_or("?"))) << axis;
            } else {
                EXPECT_TRUE(type == "mouse" || type == "joystick") << axis;
                EXPECT_TRUE(ini.get(axis, "axis").has_value()) << axis;
            }
        }
        // No key a flying player holds is one the match overlay or the loops act on: q
        // leaves a match while the overlay is up, t starts a chat line.
        for (const char* axis : axes)
            for (const char* half : {"upkey", "downkey"}) {
                // Non-keyboard axes have no upkey or downkey, so they give "" and match none of
                // the reserved keys.
                std::string key = ini.get(axis, half).value_or("");
                // Lowercasing first means "Q" is caught as well as "q".
                std::transform(key.begin(), key.end(), key.begin(), ::tolower);
                for (const char* taken : {"q", "t", "f5", "leftalt", "rightalt"})
                    EXPECT_NE(key, taken) << axis << " " << half;
            }
        for (const char* button : buttons) {
            const std::string type = ini.get(button, "type").value_or("?");
            if (type == "keyboard") {
                EXPECT_TRUE(known_key(ini.get(button, "key").value_or("?"))) << button;
            } else
                EXPECT_TRUE(ini.get(button, "button").has_value()) << button;
        }
    }
    // The demo's own bindings: roll a/d, pitch on the arrows, throttle w/s, fire space,
    // secondary return, special tab.
    Ini settings("aerovant.ini");
    EXPECT_EQ(settings.get("graphics", "windowed").value_or("?"), "1");
    EXPECT_EQ(settings.get("graphics", "mode").value_or("?"), "0");
    EXPECT_EQ(settings.get("language", "language").value_or("?"), "english");
    const std::pair<const char*, const char*> expected[] = {
        {"Player1Roll", "d a"},         {"Player1Pitch", "uparrow downarrow"},
        {"Player1Throttle", "w s"},     {"Player1Fire", "spacebar"},
        {"Player1Secondary", "return"}, {"Player1Special", "tab"}};
    for (const auto& [section, keys] : expected) {
        const auto up = settings.get(section, "upkey");
        // A two-key axis is joined as "upkey downkey", so Player1Roll must read "d a". A
        // single-key button gives its key alone.
        const std::string got = up ? *up + " " + settings.get(section, "downkey").value_or("")
                                   : settings.get(section, "key").value_or("?");
        EXPECT_EQ(got, keys) << section;
    }
    // The sections Campaign0 to Campaign2 must each name an existing folder under
    // Language/english/missions.
    for (int k = 0; k <= 2; ++k)
        EXPECT_TRUE(fs::is_directory(
            program_dir() + "/Language/english/missions/" +
            settings.get(("Campaign" + std::to_string(k)).c_str(), "directory").value_or("?")))
            << k;
}

// The menu pointer points with the pixel its hot spot names: the arrow's tip and the finger's
// top are the frames' topmost drawn pixels, so the point the page is hit at is the one the
// player sees the pointer touch.
TEST_F(DemoDataTest, EachPointerFramePointsWithItsTopmostDrawnPixel) {
    const std::string bmp = read_text(program_dir() + "/Ui/pointer.bmp");
    // 54 bytes is the standard BMP file header plus its info header, which holds every field read
    // below.
    ASSERT_GE(bmp.size(), 54u);
    // Reads four bytes little-endian. The byte at `at` is the lowest.
    auto word = [&](size_t at) {
        return uint32_t(uint8_t(bmp[at])) | uint32_t(uint8_t(bmp[at + 1])) << 8 |
               uint32_t(uint8_t(bmp[at + 2])) << 16 | uint32_t(uint8_t(bmp[at + 3])) << 24;
    };
    // These are the standard BMP header fields for the pixel data offset, the width and the
    // height.
    const uint32_t offset = word(10), width = word(18), height = word(22);
    // Only 24-bit pictures are handled. The low 16 bits at offset 28 hold the bit count.
    ASSERT_EQ(word(28) & 0xffff, 24u);
    // Rows are padded to a multiple of 4 bytes: width 5 gives 15 bytes, rounded up to 16.
    const size_t row = (width * 3 + 3) & ~size_t(3);
    ASSERT_GE(bmp.size(), offset + row * height);
    auto pixel = [&](uint32_t x, uint32_t y) { // rows are stored bottom-up
        // The y coordinate is flipped, so y = 0 is the top row of the picture as seen.
        const size_t at = offset + (height - 1 - y) * row + x * 3;
        // Only the three colour bytes are kept out of the four-byte read.
        return word(at) & 0xffffff;
    };
    // The top-left pixel is taken as the background key colour that undrawn pixels share.
    const uint32_t key = pixel(0, 0);
    Ini mouse("mouse.ini");
    for (const char* frame : {"0", "1", "2"}) {
        SCOPED_TRACE(frame);
        auto number = [&](const char* name) {
            // A missing key becomes 999, which fails the bounds checks below instead of throwing.
            return uint32_t(std::stoul(mouse.get(frame, name).value_or("999")));
        };
        const uint32_t x0 = number("OffsetX"), y0 = number("OffsetY");
        const uint32_t hx = number("HotspotX"), hy = number("HotspotY");
        // This means x0 + Width is at most width. For example, width 64, x0 32 and Width 32 give
        // 64 < 65, which passes.
        ASSERT_LT(x0 + number("Width"), width + 1);
        ASSERT_LT(y0 + number("Height"), height + 1);
        // The hot spot pixel itself must be drawn, meaning it is not the key colour.
        EXPECT_NE(pixel(x0 + hx, y0 + hy), key);
        // Every pixel above the hot spot's row, across the frame's full width, must be the key
        // colour. This makes the hot spot lie on the frame's topmost drawn row.
        for (uint32_t y = y0; y < y0 + hy; ++y)
            for (uint32_t x = x0; x < x0 + number("Width"); ++x)
                EXPECT_EQ(pixel(x, y), key) << x << ", " << y;
    }
}

TEST_F(DemoDataTest, PilotsPointerAndStringsAreThere) {
    Ini pilots("characters.ini");
    EXPECT_TRUE(pilots.get("Character1", "forenames").has_value());
    EXPECT_EQ(pilots.get("meta", "current").value_or("?"), "1");
    // The picture file is formed as "pilot" + value + ".png" in the English menus folder.
    EXPECT_TRUE(exists("Language/english/menus/pilot" +
                       pilots.get("Character1", "picture").value_or("?") + ".png"));

    Ini mouse("mouse.ini");
    const std::string image = mouse.get("Raster", "Image").value_or("?");
    std::string path = image;
    // The image path may use backslashes, so they are turned into forward slashes before the file
    // check.
    std::replace(path.begin(), path.end(), '\\', '/');
    ASSERT_TRUE(exists(path)) << image;
    int frames = 0;
    while (mouse.has_section(std::to_string(frames).c_str())) ++frames;
    EXPECT_EQ(frames, 3);
    for (int f = 0; f < frames; ++f)
        for (const char* key : {"OffsetX", "OffsetY", "Width", "Height", "HotspotX", "HotspotY",
                                "NextImage", "NextTime"})
            EXPECT_TRUE(mouse.get(std::to_string(f).c_str(), key).has_value()) << f << key;

    // Each listed message key must exist in the strings section of the English strings file.
    Ini strings("Language/english/strings.ini");
    for (const char* key :
         {"aerovanterror", "couldnotstartvideo", "couldnotloadmission", "missionaccomplished",
          "missionfailed", "planedestroyed", "missioncritical", "outoftime", "missionaborted",
          "returntobattle", "nearadgeofbattle"})
        EXPECT_TRUE(strings.get("strings", key).has_value()) << key;
}

} // namespace
} // namespace demodatatest
