// The progress bar's state, colours and arithmetic, shared by every front.
#pragma once

#include <atomic>
#include <cstdint>

// Width in pixels of the filled part of a bar `clientWidth` wide.
int ProgressFillWidth(int clientWidth, std::int32_t minimum, std::int32_t maximum,
                      std::int32_t position);

// The bar's two flat fills: the track, and the part done over it.
struct BarColour {
    unsigned char r, g, b;
};
inline constexpr BarColour kProgressTrackColour{27, 126, 218};
inline constexpr BarColour kProgressDoneColour{138, 206, 249};

// The bar's range and position, set from any thread and read when the bar
// is painted on the UI thread. Each front's bar adds its window.
class ProgressState {
public:
    virtual ~ProgressState() = default;
    // Repaints the bar now, from any thread (waits for the UI thread).
    virtual void Redraw() = 0;

    void SetRange32(std::int32_t minimum, std::int32_t maximum) {
        minimum_ = minimum;
        maximum_ = maximum;
    }
    void SetPos(std::int32_t position) { position_ = position; }

    std::int32_t minimum() const { return minimum_; }
    std::int32_t maximum() const { return maximum_; }
    std::int32_t position() const { return position_; }
    // Width in pixels of the filled part when the bar is `clientWidth` wide.
    int FillWidth(int clientWidth) const {
        return ProgressFillWidth(clientWidth, minimum_, maximum_, position_);
    }

private:
    std::atomic<std::int32_t> minimum_{0};
    std::atomic<std::int32_t> maximum_{100};
    std::atomic<std::int32_t> position_{0};
};
