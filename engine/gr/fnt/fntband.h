// Text bands: a line of text is one horizontal strip of 8-bit coverage
// pixels; its visible part (clipped to a box) is cut into bands of at most
// 256 columns, neighbouring bands sharing one column, which are stacked in
// glyph pages of at most 256 x 256 pixels (FONT_MAX_CY). FntGeoBuild makes
// one textured quad per band.
//
// Strip columns and rows count from the text's left and top; each band has
// one border column on either side (its clip starts one column left of its
// first visible column) and one border row below.
//
// Game (interactive) thread only; argument faults are fatal assertions.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t FONT_MAX_CY = 256;

class FntBand {
public:
    FntBand() = default;
    ~FntBand();
    FntBand(const FntBand&) = delete;
    FntBand& operator=(const FntBand&) = delete;

    // The visible window of a strip of size {w, h} pixels drawn height
    // units high at origin {x, y} (y up), clipped to {minX, minY, maxX,
    // maxY}, and the band dims that fit it.
    void Init(float height, const float origin[2], const float clip[4], const uint32_t size[2]);
    void SetDims();
    // Band index's size, clip {x0, y0, x1, y1} (strip columns and rows,
    // x0 may be -1) and the left clip of the next band. false past the last
    // band. At least one output must be asked for.
    bool GetBand(uint32_t index, uint32_t bandDims[2], int32_t bandClip[4], int32_t* nextClipLeft) const;
    // The page of band index and the band's place in it.
    void GetBandPosition(uint32_t index, uint32_t* page, uint32_t position[2]) const;
    // The pages of the layout; returns the band's level count.
    uint32_t CalcPages(uint32_t* pageCount, uint32_t fullPageSize[2], uint32_t lastPageSize[2],
                       uint32_t* fullLevels, uint32_t* lastLevels) const;
    // The first level, zeroed.
    uint8_t* Clear();
    uint8_t* const* GetLevels() const { return m_levels; }
    uint32_t GetLevelCount() const { return m_levelCount; }
    const uint32_t* GetDims() const { return m_bandDims; }
    // left, top, right, bottom.
    const uint32_t* GetWindow() const { return m_window; }

private:
    uint32_t m_bandDims[2] = {4, 4};
    uint8_t* m_block = nullptr;
    uint8_t* m_levels[16] = {};
    uint32_t m_levelCount = 0;
    uint32_t m_window[4] = {0, 0, 0, 0};
};

// The next power of two of value (value itself when it is one; 1 for 0).
uint32_t FntNextPow2(uint32_t value);

// The vertices (x, y, z, u, v), 16-bit indices and page ends of a laid-out
// text: one quad per band, pageEnds[p + 1] the vertex count after page p.
void FntGeoBuild(float height, const float origin[3], const float clip[2], const uint32_t size[2],
                 const FntBand& band, uint32_t bandCount, std::vector<float>* vertices,
                 std::vector<uint16_t>* indices, std::vector<uint32_t>* pageEnds);
