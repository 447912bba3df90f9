#include "platform/ocr.hpp"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <dlfcn.h>
#include <pthread.h>
#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "platform/ocr_languages.hpp"

namespace tolvia {
namespace {

// How one frame is read: each pass is a page segmentation over the frame as
// grabbed or over a mask of its near-white pixels. Sparse-text segmentation
// reads the scattered captions and boxed watermarks of video frames; the
// whole-page layout reads lines that it breaks apart; the mask keeps white
// lettering that the grab's contrast boost left barely lighter than a bright
// or busy background. Every pass reads Latin letters, for web addresses are
// written in them whatever the profile; the mask pass reads the profile's
// language as well, so that its script next to an address is read as itself
// rather than as letters run into the address.
struct Pass {
    bool white_mask;
    bool with_profile_language;
    tesseract::PageSegMode mode;
};
constexpr Pass PASSES[] = {
    {false, false, tesseract::PSM_SPARSE_TEXT},
    {false, false, tesseract::PSM_AUTO},
    {true, true, tesseract::PSM_SPARSE_TEXT},
};

static_assert(std::size(PASSES) == OCR_THREADS_PER_RECOGNITION);

// Grey level from which a pixel counts as white lettering in the mask.
constexpr l_int32 WHITE_LEVEL = 245;

// The largest share of near-white pixels for which the mask is read.
constexpr double MAX_WHITE_SHARE = 0.2;

// Words read with less confidence are left out: what the engine makes of mirror
// writing, textures and strokes scored well below true readings.
constexpr float MIN_WORD_CONFIDENCE = 60.0f;

// Between the texts of two passes: no address runs across it.
constexpr std::string_view PASS_SEPARATOR = "\n|\n";

// Loaded engines kept for the next frame, at most this many idle per language.
constexpr size_t IDLE_PER_LANGUAGE = std::size(PASSES);

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// An engine serves one recognition at a time, so a pass takes an idle one or
// loads its own: no pass ever waits for another's recognition. The lock is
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
// for seconds. Each pass runs alone on its own thread instead. Tesseract names
// its own team sizes, so a thread count is not enough: with no active parallel
// level allowed, every parallel region runs on the caller.
void recognise_on_this_thread_only() {
    using SetLevels = void (*)(int);
    static auto set_levels = reinterpret_cast<SetLevels>(dlsym(RTLD_DEFAULT, "omp_set_max_active_levels"));
    if (set_levels) set_levels(0);
}

Engine load_engine(const std::string& language) {
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    if (engine->Init(nullptr, language.c_str()) != 0) return nullptr;
    return engine;
}

struct PixDeleter {
    void operator()(Pix* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<Pix, PixDeleter>;

// The words of one pass that the engine is sure enough of, a line of text per
// line read.
std::string confident_words(tesseract::TessBaseAPI& engine) {
    std::string text;
    std::unique_ptr<tesseract::ResultIterator> it(engine.GetIterator());
    if (!it) return text;
    constexpr auto WORD = tesseract::RIL_WORD;
    do {
        if (it->Empty(WORD)) continue;
        std::unique_ptr<char[]> word(it->GetUTF8Text(WORD));
        if (word && it->Confidence(WORD) >= MIN_WORD_CONFIDENCE) {
            text += word.get();
            text += ' ';
        }
        if (it->IsAtFinalElement(tesseract::RIL_TEXTLINE, WORD)) text += '\n';
    } while (it->Next(WORD));
    return text;
}

// One pass over its own copy of the picture, on an engine of the language.
std::string read_pass(const std::string& language, tesseract::PageSegMode mode, Pix* picture) {
    recognise_on_this_thread_only();
    Engine engine = engine_pool().take(language);
    if (!engine) engine = load_engine(language);
    // Without the profile language's data, Latin letters alone.
    if (!engine)
        return language == OCR_LATIN_LANGUAGE ? std::string()
                                              : read_pass(std::string(OCR_LATIN_LANGUAGE), mode, picture);
    std::string text;
    engine->SetPageSegMode(mode);
    engine->SetImage(picture);
    if (engine->Recognize(nullptr) == 0) text = confident_words(*engine);
    engine->Clear();
    engine_pool().give_back(language, std::move(engine));
    return text;
}

struct Job {
    const std::string* language;
    tesseract::PageSegMode mode;
    PixPtr picture;
    std::string text;
};

// Never throws: it may be the body of a thread.
void read_job(Job& job) noexcept {
    try {
        job.text = read_pass(*job.language, job.mode, job.picture.get());
    } catch (...) { job.text.clear(); }
}

// Dark lettering on white where the picture is near white, white elsewhere;
// none when so much is near white that the mask shows a bright picture rather
// than lettering (reading it would cost long and find nothing).
PixPtr white_mask(Pix* grey) {
    PixPtr below(pixThresholdToBinary(grey, WHITE_LEVEL));
    if (!below) return nullptr;
    PixPtr mask(pixInvert(nullptr, below.get()));
    l_int32 white = 0;
    if (!mask || pixCountPixels(mask.get(), &white, nullptr) != 0) return nullptr;
    double share = static_cast<double>(white) /
                   (pixGetWidth(mask.get()) * static_cast<double>(pixGetHeight(mask.get())));
    return share <= MAX_WHITE_SHARE ? std::move(mask) : nullptr;
}

std::string tesseract_recognise(std::string_view image_bytes) {
    silence_libraries();
    recognise_on_this_thread_only();
    const std::string latin(OCR_LATIN_LANGUAGE);
    const std::string with_profile = ocr_language_with_profile();

    PixPtr decoded(pixReadMem(reinterpret_cast<const l_uint8*>(image_bytes.data()), image_bytes.size()));
    if (!decoded) return {};
    PixPtr grey(pixConvertTo8(decoded.get(), 0));
    if (!grey) return {};
    PixPtr mask = white_mask(grey.get());

    // Every pass gets its own picture: Leptonica's reference counts are not
    // safe across threads.
    std::vector<Job> jobs;
    for (const auto& pass : PASSES) {
        const std::string& language = pass.with_profile_language ? with_profile : latin;
        Pix* source = pass.white_mask ? mask.get() : grey.get();
        if (source) jobs.push_back({&language, pass.mode, PixPtr(pixCopy(nullptr, source)), {}});
    }

    // The passes run side by side, each on one thread; the first on this one.
    // A pass whose thread cannot start runs here afterwards.
    std::vector<std::thread> threads;
    std::vector<Job*> here;
    threads.reserve(jobs.size());
    here.reserve(jobs.size());
    for (size_t i = 0; i < jobs.size(); ++i) {
        Job* job = &jobs[i];
        if (!job->picture) continue;
        auto work = [job] {
            pthread_setname_np(pthread_self(), "tolvia-ocr");
            read_job(*job);
        };
        if (i == 0) {
            here.push_back(job);
            continue;
        }
        try {
            threads.emplace_back(work);
        } catch (...) { here.push_back(job); }
    }
    for (Job* job : here) read_job(*job);
    for (auto& t : threads) t.join();

    std::string text;
    for (const auto& job : jobs) {
        if (!text.empty()) text += PASS_SEPARATOR;
        text += job.text;
    }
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
