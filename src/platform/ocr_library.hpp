#pragma once
#include <tesseract/capi.h>

namespace tolvia {

// The OCR engine's functions, from its library loaded on first use: the
// program starts without it, and a scan loads it while its first frame is
// grabbed.
struct OcrLibrary {
    TessBaseAPI* (*create)();
    void (*destroy)(TessBaseAPI*);
    int (*init)(TessBaseAPI*, const char* datapath, const char* language);
    BOOL (*set_variable)(TessBaseAPI*, const char* name, const char* value);
    void (*set_page_seg_mode)(TessBaseAPI*, TessPageSegMode);
    void (*set_image)(TessBaseAPI*, struct Pix*);
    int (*recognize)(TessBaseAPI*, ETEXT_DESC*);
    void (*clear)(TessBaseAPI*);
    TessResultIterator* (*iterator)(TessBaseAPI*);
    void (*delete_iterator)(TessResultIterator*);
    BOOL (*next)(TessResultIterator*, TessPageIteratorLevel);
    char* (*text)(const TessResultIterator*, TessPageIteratorLevel);
    float (*confidence)(const TessResultIterator*, TessPageIteratorLevel);
    const TessPageIterator* (*page_iterator)(const TessResultIterator*);
    BOOL (*is_at_final_element)(const TessPageIterator*, TessPageIteratorLevel level,
                                TessPageIteratorLevel element);
    void (*delete_text)(const char*);
    BOOL (*bounding_box)(const TessPageIterator*, TessPageIteratorLevel level, int* left, int* top, int* right,
                         int* bottom);
    // From the OpenMP runtime the engine brings along; null when it has none.
    void (*set_max_active_levels)(int);
};

// The engine's library, loaded by the first call (later calls wait for it
// and share it); null when it or one of its functions is missing. It stays
// loaded until the process ends.
const OcrLibrary* ocr_library();

}  // namespace tolvia
