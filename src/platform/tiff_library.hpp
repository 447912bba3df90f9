#pragma once
#include <tiffio.h>

namespace tolvia {

// The functions of libtiff that the program uses, each under its own name.
#define TOLVIA_TIFF_FUNCTIONS(F) \
    F(TIFFClose) \
    F(TIFFGetField) \
    F(TIFFGetFieldDefaulted) \
    F(TIFFIsTiled) \
    F(TIFFNumberOfStrips) \
    F(TIFFNumberOfTiles) \
    F(TIFFOpenExt) \
    F(TIFFOpenOptionsAlloc) \
    F(TIFFOpenOptionsFree) \
    F(TIFFOpenOptionsSetErrorHandlerExtR) \
    F(TIFFOpenOptionsSetMaxSingleMemAlloc) \
    F(TIFFOpenOptionsSetWarningHandlerExtR) \
    F(TIFFReadEncodedStrip) \
    F(TIFFReadEncodedTile) \
    F(TIFFSetField) \
    F(TIFFScanlineSize64) \
    F(TIFFTileSize64)

// Loaded on first use: the program starts without it (and the codecs it brings
// along), and the first TIFF preview loads it.
struct TiffLibrary {
#define TOLVIA_FUNCTION_POINTER(name) decltype(&::name) name;
    TOLVIA_TIFF_FUNCTIONS(TOLVIA_FUNCTION_POINTER)
#undef TOLVIA_FUNCTION_POINTER
};

// The library, loaded by the first call (later calls wait for it and share
// it); null when it or one of its functions is missing.
const TiffLibrary* tiff_library();

}  // namespace tolvia
