/*
 * Loads the engine's shared library once and fills a table of its C functions by name; ocr_library
 * hands out that table, or null. The function-local static in ocr_library makes the load run on
 * the first call only. A failed load is kept as null too, so it is never retried.
 */
#include "platform/ocr_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

// The engine's shared library by its soname, found by the dynamic loader.
constexpr const char* TESSERACT_LIBRARY = "libtesseract.so.5";

// The table is static, so the pointer returned stays valid after this returns.
const OcrLibrary* load() {
    void* library = load_shared_library(TESSERACT_LIBRARY);
    if (!library) return nullptr;
    static OcrLibrary api;
    // The && chain stops at the first name that does not resolve, leaving later fields unset; null
    // is then returned, so a partly filled table is never handed out.
    bool ok = resolve(library, "TessBaseAPICreate", api.create) &&
              resolve(library, "TessBaseAPIDelete", api.destroy) &&
              resolve(library, "TessBaseAPIInit3", api.init) &&
              resolve(library, "TessBaseAPISetVariable", api.set_variable) &&
              resolve(library, "TessBaseAPISetPageSegMode", api.set_page_seg_mode) &&
              resolve(library, "TessBaseAPISetImage2", api.set_image) &&
              resolve(library, "TessBaseAPIRecognize", api.recognize) &&
              resolve(library, "TessBaseAPIClear", api.clear) &&
              resolve(library, "TessBaseAPIGetIterator", api.iterator) &&
              resolve(library, "TessResultIteratorDelete", api.delete_iterator) &&
              resolve(library, "TessResultIteratorNext", api.next) &&
              resolve(library, "TessResultIteratorGetUTF8Text", api.text) &&
              resolve(library, "TessResultIteratorConfidence", api.confidence) &&
              resolve(library, "TessResultIteratorGetPageIteratorConst", api.page_iterator) &&
              resolve(library, "TessPageIteratorIsAtFinalElement", api.is_at_final_element) &&
              resolve(library, "TessDeleteText", api.delete_text) &&
              resolve(library, "TessPageIteratorBoundingBox", api.bounding_box);
    if (!ok) return nullptr;  // the library stays loaded: nothing of it is used
    // Looked up through the library, which brings the runtime along.
    resolve(library, "omp_set_max_active_levels", api.set_max_active_levels);
    return &api;
}

}  // namespace

const OcrLibrary* ocr_library() {
    // Initialised on the first call only; concurrent first callers block until load returns.
    static const OcrLibrary* library = load();
    return library;
}

}  // namespace tolvia
