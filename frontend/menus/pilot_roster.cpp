// The pilot roster and the record operations the menus use.
#include "frontend/menus/pilot_roster.h"

#include <cstring>

namespace {

// Pilots and used flags start zeroed; current starts at -1, since 0 would name slot 0.
TvPilotRoster roster{{}, {}, -1};

bool in_range(int32_t index) {
    return index >= 0 && index < TV_PILOT_SLOTS;
}

} // namespace

TvPilotRoster& TvGetPilotRoster() {
    return roster;
}

void TvClearPilotRoster() {
    std::memset(&roster, 0, sizeof roster);
    // memset leaves current at 0, a real slot, so it is set back to -1.
    roster.current = -1;
}

bool TvIsPilotUsed(int32_t index) {
    return in_range(index) && roster.used[index] != 0;
}

TvPilotRecord* TvCurrentPilot() {
    return TvIsPilotUsed(roster.current) ? &roster.pilots[roster.current] : nullptr;
}

// Unlike TvCurrentPilot, this ignores the used flag, so it returns the record of an empty slot
// too.
TvPilotRecord* TvCurrentPilotSlot() {
    return in_range(roster.current) ? &roster.pilots[roster.current] : nullptr;
}

int32_t TvFirstUsedPilot() {
    for (int32_t i = 0; i < TV_PILOT_SLOTS; ++i)
        if (roster.used[i]) return i;
    return -1;
}

void TvResetPilot(int32_t index) {
    if (!in_range(index)) return;
    TvPilotRecord& pilot = roster.pilots[index];
    char plane[sizeof pilot.favourite_plane];
    // favourite_plane is copied out and back around the memset, so a reset pilot keeps its plane.
    std::memcpy(plane, pilot.favourite_plane, sizeof plane);
    std::memset(&pilot, 0, sizeof pilot);
    std::memcpy(pilot.favourite_plane, plane, sizeof plane);
    pilot.allied_mission = 1;
    pilot.central_mission = 1;
}

int32_t* TvCurrentCampaignMission() {
    TvPilotRecord* pilot = TvCurrentPilotSlot();
    return pilot ? TvPilotCampaignMission(pilot->current_campaign) : nullptr;
}

int32_t* TvPilotCampaignMission(int32_t campaign) {
    TvPilotRecord* pilot = TvCurrentPilotSlot();
    if (!pilot) return nullptr;
    // 32 is the length of campaign_mission.
    return campaign >= 0 && campaign < 32 ? &pilot->campaign_mission[campaign] : nullptr;
}
