// The main dialog's layout, the same on every system: its size, its
// controls' ids and positions, and the resources it shows. The Windows
// build's dialog template (res/KRNLaunch.rc, dialog 133) holds the same
// template positions in its own format.
#pragma once

namespace dialog_layout {

struct Rect {
    int x, y, width, height;
};

// The window, once it is up: the background picture's size.
inline constexpr int kWidth = 1280;
inline constexpr int kHeight = 725;

// Resources.
inline constexpr unsigned kIconId = 160;
inline constexpr unsigned kTitleId = 150;
inline constexpr unsigned kMinimizePng = 131;
inline constexpr unsigned kClosePng = 137;
inline constexpr unsigned kBackgroundPng = 155;

// Control ids.
inline constexpr int kMinimizeId = 1003;
inline constexpr int kCloseId = 1004;
inline constexpr int kProgressId = 1006;
inline constexpr int kStatusId = 1008;
inline constexpr int kPageFrameId = 1009;

// The template's positions in dialog units, and their pixels with the
// template font's base units, 6 x 13.
constexpr Rect FromDialogUnits(int x, int y, int width, int height) {
    return {x * 6 / 4, y * 13 / 8, width * 6 / 4, height * 13 / 8};
}
inline constexpr Rect kMinimizeTemplate = FromDialogUnits(682, 58, 22, 16);
inline constexpr Rect kCloseTemplate = FromDialogUnits(720, 58, 23, 16);
inline constexpr Rect kProgressTemplate = FromDialogUnits(363, 394, 362, 6);

// Pixel positions set once the dialog is up. The window keeps its pixel size
// at every screen resolution, so its controls do too.
inline constexpr Rect kMinimizeRect{1033, 98, 27, 27};
inline constexpr Rect kCloseRect{1073, 95, 39, 39};
inline constexpr Rect kProgressRect{523, 640, 556, 8};
inline constexpr Rect kPageRect{524, 140, 589, 483};
// The light plate the background picture draws for the status text; the
// text is centred in it, black, at 8 points of a 96 DPI screen whatever the
// screen's resolution (it has to fit the plate's pixels).
inline constexpr Rect kStatusPlate{437, 633, 77, 26};
inline constexpr int kStatusTextPixels = 11;

// The window's left (or top) edge on a screen `screen` pixels wide (or high):
// centred where the window fits, else `otherwise`.
constexpr int CentredEdge(int screen, int size, int otherwise) {
    return screen > size ? (screen - size) / 2 : otherwise;
}

// The status texts: while the package downloads (and until the work says
// otherwise), while it unpacks, and once the game is in place.
inline constexpr wchar_t kDownloadingText[] = L"下载中";
inline constexpr wchar_t kInstallingText[] = L"正在安装...";
inline constexpr wchar_t kDownloadDoneText[] = L"下载完成";

}  // namespace dialog_layout
