#pragma once

// The main window's layout at its default size, in pixels: the top band and the status bar keep
// their heights at every size, the check and browse areas share what is left. The menu bar goes
// above all of it, the window growing by its height, so that the areas keep these sizes.
namespace WindowGeometry {

constexpr int ClientWidth = 1298;
constexpr int ClientHeight = 686;
constexpr int BandHeight = 165;
constexpr int StatusHeight = 19;
constexpr int AreaHeight = 502;
constexpr int CheckAreaWidth = 939;
constexpr int BrowseAreaWidth = 343;
constexpr int GridHeight = 282;
constexpr int AreaMargin = 5;
constexpr int GroupCaptionHeight = 16;
constexpr int CaptionStripHeight = 27;
// The top band's group boxes end here; a narrower window would cut the proxy area.
constexpr int MinimumWidth = 940;
// The band, the status bar and a check area that still shows a few rows of tree and grid (the
// menu bar's height comes on top).
constexpr int MinimumHeight = 480;

} // namespace WindowGeometry
