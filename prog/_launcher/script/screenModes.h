// The screen resolutions the game offers, for the settings page's drop-down list.
#pragma once

#include <string>
#include <vector>

namespace launcher {

// Fills the "popup" of the select with the primary display's modes: the standard ones, a separator, the wide ones.
void getVideoModes(const char* selectId);
// The desktop's resolution as "%d x %d", or "1024 x 768".
const char* getDefResolution();

struct ScreenModes {
    std::vector<std::string> standard;
    std::vector<std::string> wide;
};
// The modes of at least 800 x 600, each size once, split into standard and wide ones; a fixed list when Direct3D 9
// is missing, and "640 x 480" when there is no standard mode.
ScreenModes listScreenModes();
// Wide from a width-to-height ratio of 7:5 on, exactly, whatever the floating-point mode.
bool isWideMode(unsigned width, unsigned height);
std::string screenModesHtml(const ScreenModes& modes);

} // namespace launcher
