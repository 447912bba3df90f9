#include "platform/ocr.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>

#include "platform/ocr_languages.hpp"

namespace tolvia {
namespace {

// Sparse-text segmentation reads the scattered captions and boxed watermarks of
// video frames that the default whole-page layout analysis skips.
constexpr tesseract::PageSegMode PAGE_MODE = tesseract::PSM_SPARSE_TEXT;

// Loaded engines kept for the next frame, at most this many idle per language.
constexpr size_t IDLE_PER_LANGUAGE = 2;

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// An engine serves one recognition at a time, so a worker takes an idle one or
// loads its own: no worker ever waits for another's recognition. The lock is
// held only to take or give back.
struct EnginePool {
    std::mutex mutex;
    std::vector<std::pair<std::string, Engine>> idle;

    Engine take(const std::string& language) {
        std::lock_guard lock(mutex);
        auto it = std::find_if(idle.begin(), idle.end(), [&](const auto& e) { return e.first == language; });
        if (it == idle.end()) return nullptr;
        Engine engine = std::move(it->second);
        idle.erase(it);
        return engine;
    }

    void give_back(std::string language, Engine engine) {
        {
            std::lock_guard lock(mutex);
            auto same =
                std::count_if(idle.begin(), idle.end(), [&](const auto& e) { return e.first == language; });
            if (static_cast<size_t>(same) < IDLE_PER_LANGUAGE) {
                idle.emplace_back(std::move(language), std::move(engine));
                return;
            }
        }
        engine.reset();  // freed outside the lock
    }
};

// Never destroyed: a late worker may still give its engine back while the
// process exits.
EnginePool& engine_pool() {
    static auto* pool = new EnginePool;
    return *pool;
}

// The libraries report on standard error (missing language data, undecodable
// bytes, resolution guesses); this program writes no log.
void silence_libraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        setMsgSeverity(L_SEVERITY_NONE);
        tesseract::TessBaseAPI quiet;
        quiet.SetVariable("debug_file", "/dev/null");
    });
}

// Tesseract's OpenMP team threads spin while they wait: on a frame this small
// they cost more than they give, and on a busy machine they starve each other
// for seconds. Each recognition runs alone on its own worker thread instead.
// Tesseract names its own team sizes, so a thread count is not enough: with no
// active parallel level allowed, every parallel region runs on the caller.
void recognise_on_this_thread_only() {
    using SetLevels = void (*)(int);
    static auto set_levels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set_levels) set_levels(0);
}

Engine load_engine(const std::string& language) {
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(nullptr, language.c_str()) != 0) return nullptr;
    engine->SetPageSegMode(PAGE_MODE);
    return engine;
}

std::string tesseract_recognise(std::string_view image_bytes) {
    silence_libraries();
    recognise_on_this_thread_only();
    std::string language;
    Engine engine;
    for (auto& candidate : ocr_language_candidates()) {
        engine = engine_pool().take(candidate);
        if (!engine) engine = load_engine(candidate);
        if (engine) {
            language = std::move(candidate);
            break;
        }
    }
    if (!engine) return {};

    std::string text;
    Pix* pix = pixReadMem(reinterpret_cast<const l_uint8*>(image_bytes.data()), image_bytes.size());
    if (pix) {
        engine->SetImage(pix);
        if (char* out = engine->GetUTF8Text()) {
            text = out;
            delete[] out;
        }
        engine->Clear();
        pixDestroy(&pix);
    }
    engine_pool().give_back(std::move(language), std::move(engine));
    return text;
}

std::atomic<TextRecogniser> recogniser{nullptr};

}  // namespace

std::string recognise_image_text(std::string_view image_bytes) {
    try {
        TextRecogniser r = recogniser.load();
        return r ? r(image_bytes) : tesseract_recognise(image_bytes);
    } catch (...) { return {}; }
}

void set_text_recogniser(TextRecogniser r) {
    recogniser.store(r);
}

}  // namespace tolvia
