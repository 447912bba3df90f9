#include "platform/ocr_masks.hpp"

namespace tolvia {
namespace {

// Marks of a letter's size, in pixels of the frame as grabbed: up to 72
// high (a caption a seventh of a 1080p picture high) and 200 wide (letters
// run together). Less than a pixel of the frame is grain, but the dot of a
// small address is hardly larger.
constexpr l_int32 MAX_MARK_WIDTH = 200;
constexpr l_int32 MAX_MARK_HEIGHT = 72;

// A solid patch wider and higher than this (the cell of a grid, a flat
// highlight) is no stroke: strokes fill at most MAX_STROKE_FILL of the box
// around them. The dots and stems of letters are solid, but narrow. Nor is
// a mark that holds such a patch anywhere, however little of its box it
// fills: what is left of a bright cell that lettering cuts into.
constexpr l_int32 MAX_SOLID_STROKE = 10;
constexpr l_float32 MAX_STROKE_FILL = 0.75f;

// More marks than this is texture (grass, gravel, noise), not lettering:
// reading it would take long and find nothing.
constexpr l_int32 MAX_MARKS = 600;

// Lettering stands out from the light picture it is written on by this many
// grey levels or more; the neighbourhood, in pixels of the frame as grabbed,
// is wider than any stroke.
constexpr l_int32 LIGHTER_BY = 15;
constexpr l_int32 NEIGHBOURHOOD = 10;

// The marks of a letter's size of a mask (foreground = lettering) as an 8-bit
// picture, or none.
PixPtr letter_sized_marks(Pix* mask, int scale, bool drop_solid) {
    l_int32 changed = 0;
    PixPtr small(leptonica().pixSelectBySize(mask, MAX_MARK_WIDTH * scale, MAX_MARK_HEIGHT * scale, 8, L_SELECT_IF_BOTH,
                                 L_SELECT_IF_LTE, &changed));
    if (!small) return nullptr;
    const l_int32 grain = scale - 1;
    PixPtr marks(leptonica().pixSelectBySize(small.get(), grain, grain, 8, L_SELECT_IF_EITHER, L_SELECT_IF_GT, &changed));
    if (!marks) return nullptr;
    if (drop_solid) {
        const l_int32 stroke = MAX_SOLID_STROKE * scale;
        PixPtr wide(leptonica().pixSelectBySize(marks.get(), stroke, stroke, 8, L_SELECT_IF_BOTH, L_SELECT_IF_GT, &changed));
        if (!wide) return nullptr;
        PixPtr solid(leptonica().pixSelectByAreaFraction(wide.get(), MAX_STROKE_FILL, 8, L_SELECT_IF_GTE, &changed));
        if (!solid || !leptonica().pixSubtract(marks.get(), marks.get(), solid.get())) return nullptr;
        // The marks that a square wider than a stroke fits into, whole.
        const l_int32 square = stroke + 1;
        PixPtr cores(leptonica().pixErodeBrick(nullptr, marks.get(), square, square));
        if (!cores) return nullptr;
        PixPtr patches(leptonica().pixSeedfillBinary(nullptr, cores.get(), marks.get(), 8));
        if (!patches || !leptonica().pixSubtract(marks.get(), marks.get(), patches.get())) return nullptr;
    }
    l_int32 count = 0;
    if (leptonica().pixCountConnComp(marks.get(), 8, &count) != 0 || count == 0 || count > MAX_MARKS) return nullptr;
    return PixPtr(leptonica().pixConvertTo8(marks.get(), 0));
}

}  // namespace

PixPtr enlarged(Pix* grey, int scale) {
    return PixPtr(leptonica().pixScaleGrayLI(grey, static_cast<l_float32>(scale), static_cast<l_float32>(scale)));
}

PixPtr near_white_lettering(Pix* frame, int scale, int level) {
    PixPtr darker(leptonica().pixThresholdToBinary(frame, level));
    if (!darker) return nullptr;
    PixPtr light(leptonica().pixInvert(nullptr, darker.get()));
    return light ? letter_sized_marks(light.get(), scale, true) : nullptr;
}

PixPtr small_line_lettering(Pix* grey, int left, int top, int width, int height, int scale) {
    const l_int32 margin = height / 2 + 1;
    BOX* box = leptonica().boxCreate(left - margin, top - margin, width + 2 * margin, height + 2 * margin);
    if (!box) return nullptr;
    PixPtr cut(leptonica().pixClipRectangle(grey, box, nullptr));
    leptonica().boxDestroy(&box);
    if (!cut) return nullptr;
    PixPtr large = enlarged(cut.get(), scale);
    if (!large) return nullptr;
    l_float32 background = 0, lightest = 0;
    if (leptonica().pixGetRankValueMasked(large.get(), nullptr, 0, 0, 1, 0.5f, &background, nullptr) != 0 ||
        leptonica().pixGetRankValueMasked(large.get(), nullptr, 0, 0, 1, 0.99f, &lightest, nullptr) != 0)
        return nullptr;
    if (lightest - background < LIGHTER_BY) return nullptr;
    PixPtr darker(leptonica().pixThresholdToBinary(large.get(), static_cast<l_int32>((background + lightest) / 2)));
    if (!darker) return nullptr;
    PixPtr light(leptonica().pixInvert(nullptr, darker.get()));
    return light ? PixPtr(leptonica().pixConvertTo8(light.get(), 0)) : nullptr;
}

PixPtr lighter_than_around(Pix* frame, int scale) {
    const l_int32 size = NEIGHBOURHOOD * scale + 1;  // odd
    PixPtr above(leptonica().pixTophat(frame, size, size, L_TOPHAT_WHITE));
    if (!above) return nullptr;
    PixPtr level(leptonica().pixThresholdToBinary(above.get(), LIGHTER_BY));
    if (!level) return nullptr;
    PixPtr lighter(leptonica().pixInvert(nullptr, level.get()));
    return lighter ? letter_sized_marks(lighter.get(), scale, false) : nullptr;
}

}  // namespace tolvia
