// The guns' fire cycle as ground and plane data give it: seconds of fire, then seconds of rest.
#pragma once

#include <cmath>

// The shortest cycle the burst loops step through, far below a frame: a shorter one would be
// stepped through millions of times a frame, or without end once a step no longer moves the
// cycle's clock.
inline constexpr float kTvShortestFireCycle = 0.001f;

// Whether the cycle of `on` and `off` seconds can be used: its length is a finite number and,
// when above zero, not shorter than kTvShortestFireCycle. A length of zero or less stays as it
// is (the burst loops leave such a cycle alone).
inline bool TvFireCycleUsable(float on, float off) {
    const float cycle = on + off;
    return std::isfinite(cycle) && !(cycle > 0.0f && cycle < kTvShortestFireCycle);
}
