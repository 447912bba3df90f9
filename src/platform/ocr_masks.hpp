#pragma once
#include <memory>

#include "platform/leptonica_library.hpp"

namespace tolvia {

// Loaded before any picture is made: a recognition first checks that it is
// there.
inline const LeptonicaLibrary& leptonica() {
    return *leptonica_library();
}

struct PixDeleter {
    void operator()(Pix* p) const { leptonica().pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// A grey frame made scale times as large: small lettering (15 pixels high
// in the frame) is read only once its strokes are a few pixels wide.
PixPtr enlarged(Pix* grey, int scale);

// The masks below take a grey frame as grabbed or enlarged scale times.

// Black lettering on white: the pixels of the frame at least as light as
// level, kept only where they form marks of a letter's size and no solid
// patch, so that bright skies, walls, bars and the cells of a grid drop out
// and white lettering on them stays. None when nothing of a letter's size is
// left, or so much that it is texture.
PixPtr near_white_lettering(Pix* frame, int scale, int level);

// Black lettering on white: the pixels of the frame clearly lighter than
// what lies around them, so that white or half-transparent lettering on a
// light picture stands out as well as on a dark one; marks of a letter's size
// only, none for a textured picture.
PixPtr lighter_than_around(Pix* frame, int scale);

// Black lettering on white: a small line of light lettering at (left, top)
// of the frame as grabbed, with a margin around it, enlarged scale times and
// cut at the grey level halfway between its background and its lightest
// strokes. None when nothing in it stands out.
PixPtr small_line_lettering(Pix* grey, int left, int top, int width, int height, int scale);

}  // namespace tolvia
