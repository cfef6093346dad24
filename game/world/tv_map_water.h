// The water test over a map-water picture: whether a point of the map, given by its texture
// coordinates, lies over water.
#pragma once

#include <cstdint>

struct LgTexture;

// 1 over water, 0 over land, by the picture `water` (a plane's own map-water texture: the
// map's "mapwater", else the one of ".\Ui\"). (u, v) run over the picture 0..1 and wrap
// outside; the pixel at column (int)(u x (width - 1)) and row (int)(v x (height - 1)) is read
// through the engine whatever its depth, and any colour but black is water (opaque black that
// a colour-keyed format stores as its darkest visible pixel is black). Without a picture (or
// without its raster) everything is land.
int32_t TvMapWaterAt(const LgTexture* water, float u, float v);
