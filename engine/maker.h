#pragma once

namespace vestrel {

// The maker of Vestrel. The address lies under the reserved .example domain so
// that it can never lead anyone to a stranger's site. Shown in the About
// window, written into the internet shortcut and printed on every report.
inline constexpr const char* kMakerName = "Brenlow Corporation";
inline constexpr const char* kMakerHomePage = "https://www.brenlow.example/";

}  // namespace vestrel
