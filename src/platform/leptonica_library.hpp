#pragma once
#include <leptonica/allheaders.h>

namespace tolvia {

// The functions of Leptonica, the image library of the OCR engine, that the program uses, each under its own name.
#define TOLVIA_LEPTONICA_FUNCTIONS(F) \
    F(boxCreate) \
    F(boxDestroy) \
    F(pixConvertTo8) \
    F(pixCopy) \
    F(pixCountConnComp) \
    F(pixDestroy) \
    F(pixClipRectangle) \
    F(pixErodeBrick) \
    F(pixGetRankValueMasked) \
    F(pixInvert) \
    F(pixReadMem) \
    F(pixScaleGrayLI) \
    F(pixSeedfillBinary) \
    F(pixSelectByAreaFraction) \
    F(pixSelectBySize) \
    F(pixSubtract) \
    F(pixThresholdToBinary) \
    F(pixTophat) \
    F(setMsgSeverity)

// Loaded on first use: the program starts without it (and the image codecs it
// brings along), and the first scan that reads a frame loads it.
struct LeptonicaLibrary {
#define TOLVIA_FUNCTION_POINTER(name) decltype(&::name) name;
    TOLVIA_LEPTONICA_FUNCTIONS(TOLVIA_FUNCTION_POINTER)
#undef TOLVIA_FUNCTION_POINTER
};

// The library, loaded by the first call (later calls wait for it and share
// it); null when it or one of its functions is missing.
const LeptonicaLibrary* leptonica_library();

}  // namespace tolvia
