#include "platform/ocr.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <optional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>

#include "platform/detached_thread.hpp"
#include "platform/ocr_languages.hpp"
#include "platform/ocr_library.hpp"
#include "platform/ocr_masks.hpp"
#include "base/processors.hpp"

namespace tolvia {
namespace {

// How one frame is read: each pass is a page segmentation over the frame as
// grabbed or over a mask of its lettering. Sparse-text segmentation reads the
// scattered captions and boxed watermarks of video frames; the whole-page
// layout reads lines that it breaks apart. The masks keep white lettering
// that the grab's contrast boost left barely lighter than a bright or busy
// background: its near-white pixels, and what is lighter than its
// surroundings (half-transparent marks on a light picture). They are read as
// grabbed and twice as large: small lettering is read only when enlarged,
// while lettering of a common size is read with more confidence as it is.
// Every pass reads Latin letters, for web addresses are written in them
// whatever the profile; the first mask pass reads the profile's language as
// well, so that its script next to an address is read as itself rather than
// as letters run into the address, and then reads its small lines once more
// on their own (SMALL_LINE_HEIGHT), on the same thread.
enum class Source { Grab, NearWhite, LighterThanAround };
constexpr int AS_GRABBED = 1;
constexpr int ENLARGED = 2;
struct Pass {
    Source source;
    int scale;
    bool with_profile_language;
    TessPageSegMode mode;
    bool rereads_small_lines = false;
};
constexpr Pass PASSES[] = {
    {Source::Grab, AS_GRABBED, false, tesseract::PSM_SPARSE_TEXT},
    {Source::Grab, AS_GRABBED, false, tesseract::PSM_AUTO},
    {Source::NearWhite, AS_GRABBED, true, tesseract::PSM_SPARSE_TEXT, true},
    {Source::NearWhite, ENLARGED, false, tesseract::PSM_SPARSE_TEXT},
    {Source::LighterThanAround, ENLARGED, false, tesseract::PSM_SPARSE_TEXT},
};

static_assert(std::size(PASSES) == OCR_THREADS_PER_RECOGNITION);

// Whether the pass is the first over its picture: that pass alone gives the
// picture's whole reading, for two segmentations of one picture are no two
// readings of it.
constexpr bool first_over_its_picture(size_t pass) {
    for (size_t earlier = 0; earlier < pass; ++earlier)
        if (PASSES[earlier].source == PASSES[pass].source && PASSES[earlier].scale == PASSES[pass].scale)
            return false;
    return true;
}

// Grey levels from which a pixel counts as white lettering: enlarging blurs
// the edges of strokes into their background, so the enlarged mask asks for
// lighter pixels to keep the strokes apart.
constexpr int WHITE_LEVEL = 240;
constexpr int ENLARGED_WHITE_LEVEL = 250;

// Words read with less confidence are left out of a pass's text: what the
// engine makes of mirror writing, textures and strokes scored well below true
// readings. They stay in the whole reading of a picture, where only what
// another picture reads too counts (OCR_WHOLE_READING_SEPARATOR).
constexpr float MIN_WORD_CONFIDENCE = 60.0f;

// The lines that the first mask pass finds at most this high (pixels of the
// frame as grabbed: lettering under 40 pixels high in a 1080p picture) and at
// least this many times as wide, as addresses are, are read once more on
// their own: cut out of the frame, enlarged, and thresholded against their
// own background, which a mask of the whole frame cannot be. Thin strokes a
// pixel or two wide come out whole, where the masks break or merge them. A
// handful at most, so that a frame full of small print costs little more.
constexpr int SMALL_LINE_HEIGHT = 20;
constexpr int MIN_SMALL_LINE_HEIGHT = 8;
constexpr int MIN_LINE_WIDTH_IN_HEIGHTS = 4;
constexpr size_t MAX_SMALL_LINES = 4;
constexpr int SMALL_LINE_SCALE = 2;


struct EngineDeleter {
    void operator()(TessBaseAPI* e) const { ocr_library()->destroy(e); }
};
using Engine = std::unique_ptr<TessBaseAPI, EngineDeleter>;

// An engine serves one recognition at a time, so a pass takes an idle one or
// loads its own: no pass ever waits for another's recognition. It does wait
// for an engine that is being loaded in advance, rather than load a second.
// The lock is held only to take, give back or count.
struct EnginePool {
    std::mutex mutex;
    std::condition_variable loaded;
    std::vector<std::pair<std::string, Engine>> idle;
    std::vector<std::string> loading;  // one entry per engine being loaded in advance

    size_t count(const std::string& language) const {
        auto same = [&](const auto& e) { return e.first == language; };
        return static_cast<size_t>(std::count_if(idle.begin(), idle.end(), same)) +
               static_cast<size_t>(std::count(loading.begin(), loading.end(), language));
    }

    Engine take(const std::string& language) {
        std::unique_lock lock(mutex);
        while (true) {
            auto it =
                std::find_if(idle.begin(), idle.end(), [&](const auto& e) { return e.first == language; });
            if (it != idle.end()) {
                Engine engine = std::move(it->second);
                idle.erase(it);
                return engine;
            }
            if (std::find(loading.begin(), loading.end(), language) == loading.end()) return nullptr;
            loaded.wait(lock);
        }
    }

    void give_back(std::string language, Engine engine, size_t keep) {
        {
            std::lock_guard lock(mutex);
            auto same =
                std::count_if(idle.begin(), idle.end(), [&](const auto& e) { return e.first == language; });
            if (static_cast<size_t>(same) < keep) {
                idle.emplace_back(std::move(language), std::move(engine));
                return;
            }
        }
        engine.reset();  // freed outside the lock
    }

    // Claims the loading of one more engine of the language when fewer than
    // keep are idle or on their way.
    bool claim(const std::string& language, size_t keep) {
        std::lock_guard lock(mutex);
        if (count(language) >= keep) return false;
        loading.push_back(language);
        return true;
    }

    void finish_loading(const std::string& language, Engine engine) {
        {
            std::lock_guard lock(mutex);
            loading.erase(std::find(loading.begin(), loading.end(), language));
            if (engine) idle.emplace_back(language, std::move(engine));
        }
        loaded.notify_all();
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
void silence_libraries(const OcrLibrary& api) {
    static std::once_flag once;
    std::call_once(once, [&api] {
        if (const LeptonicaLibrary* images = leptonica_library()) images->setMsgSeverity(L_SEVERITY_NONE);
        if (TessBaseAPI* quiet = api.create()) {
            api.set_variable(quiet, "debug_file", "/dev/null");  // a setting of the whole library
            api.destroy(quiet);
        }
    });
}

// Tesseract's OpenMP team threads spin while they wait: on a frame this small
// they cost more than they give, and on a busy machine they starve each other
// for seconds. Each pass runs alone on its own thread instead. Tesseract names
// its own team sizes, so a thread count is not enough: with no active parallel
// level allowed, every parallel region runs on the caller.
void recognise_on_this_thread_only(const OcrLibrary& api) {
    if (api.set_max_active_levels) api.set_max_active_levels(0);
}

// The library, made ready for this thread: quiet, and one thread per pass.
const OcrLibrary* library_for_this_thread() {
    const OcrLibrary* api = ocr_library();
    if (!api) return nullptr;
    silence_libraries(*api);
    recognise_on_this_thread_only(*api);
    return api;
}

Engine load_engine(const OcrLibrary& api, const std::string& language) {
    Engine engine(api.create());
    if (!engine || api.init(engine.get(), nullptr, language.c_str()) != 0) return nullptr;
    return engine;
}

// Where a line of words was read, in pixels of the picture read.
struct LineBox {
    int left, top, right, bottom;
    size_t order = 0;  // place among the lines read
};

// The words of one pass that the engine is sure enough of, a line of text per
// line read; with its whole reading, every word, when asked for. The boxes of
// the lines read go into lines when it is given.
std::string words_read(const OcrLibrary& api, TessBaseAPI* engine, bool with_whole_reading,
                       std::vector<LineBox>* lines = nullptr) {
    std::string text, whole;
    auto drop = [&api](TessResultIterator* it) { api.delete_iterator(it); };
    std::unique_ptr<TessResultIterator, decltype(drop)> it(api.iterator(engine), drop);
    if (!it) return text;
    bool unsure = false;
    std::optional<LineBox> line;
    do {
        // No text for an empty word.
        std::unique_ptr<char, void (*)(const char*)> word(api.text(it.get(), tesseract::RIL_WORD), api.delete_text);
        if (!word) continue;
        const TessPageIterator* at = api.page_iterator(it.get());
        bool line_ends = api.is_at_final_element(at, tesseract::RIL_TEXTLINE, tesseract::RIL_WORD);
        if (lines) {
            LineBox b{};
            if (api.bounding_box(at, tesseract::RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) {
                if (!line) line = b;
                line = LineBox{std::min(line->left, b.left), std::min(line->top, b.top),
                               std::max(line->right, b.right), std::max(line->bottom, b.bottom)};
            }
            if (line_ends && line) {
                line->order = lines->size();
                lines->push_back(*line);
                line.reset();
            }
        }
        if (api.confidence(it.get(), tesseract::RIL_WORD) >= MIN_WORD_CONFIDENCE) {
            text += word.get();
            text += ' ';
        } else {
            unsure = true;
        }
        if (line_ends) text += '\n';
        if (with_whole_reading) {
            whole += word.get();
            whole += line_ends ? " \n" : " ";
        }
    } while (api.next(it.get(), tesseract::RIL_WORD));
    if (lines && line) {
        line->order = lines->size();
        lines->push_back(*line);
    }
    // A whole reading with no unsure word holds nothing the text does not.
    if (unsure && with_whole_reading) {
        text += OCR_WHOLE_READING_SEPARATOR;
        text += whole;
    }
    return text;
}

// How the passes are read: by as many threads side by side as there are
// passes, or processors to run them if fewer (a thread more than processors
// reads no sooner, and its engine costs as long to load as a pass to read);
// with Latin letters, or Latin letters and the profile's language.
struct Reading {
    size_t threads = std::min<size_t>(std::size(PASSES), usable_processors());
    std::string latin{OCR_LATIN_LANGUAGE};
    std::string with_profile = ocr_language_with_profile();

    const std::string& language_of(const Pass& pass) const {
        return pass.with_profile_language ? with_profile : latin;
    }

    // As many engines of a language are kept as can read with it at once.
    size_t engines_of(const std::string& language) const {
        size_t n = 0;
        for (const auto& pass : PASSES) n += language_of(pass) == language;
        return std::clamp<size_t>(n, 1, threads);
    }
};

// One pass over its own picture, on an engine of the language.
std::string read_pass(const OcrLibrary& api, const std::string& language, size_t keep, TessPageSegMode mode,
                      bool with_whole_reading, Pix* picture, std::vector<LineBox>* lines = nullptr) {
    Engine engine = engine_pool().take(language);
    if (!engine) engine = load_engine(api, language);
    // Without the profile language's data, Latin letters alone.
    if (!engine)
        return language == OCR_LATIN_LANGUAGE
                   ? std::string()
                   : read_pass(api, std::string(OCR_LATIN_LANGUAGE), keep, mode, with_whole_reading, picture, lines);
    std::string text;
    api.set_page_seg_mode(engine.get(), mode);
    api.set_image(engine.get(), picture);
    if (api.recognize(engine.get(), nullptr) == 0) text = words_read(api, engine.get(), with_whole_reading, lines);
    api.clear(engine.get());
    engine_pool().give_back(language, std::move(engine), keep);
    return text;
}

// The picture a pass reads, made from its own copy of the frame as grabbed
// or enlarged; none when the mask finds nothing to read.
PixPtr pass_picture(const Pass& pass, PixPtr frame) {
    switch (pass.source) {
    case Source::Grab: return frame;
    case Source::NearWhite:
        return near_white_lettering(frame.get(), pass.scale,
                                    pass.scale == AS_GRABBED ? WHITE_LEVEL : ENLARGED_WHITE_LEVEL);
    case Source::LighterThanAround: return lighter_than_around(frame.get(), pass.scale);
    }
    return nullptr;
}

struct Job {
    const Pass* pass;
    const Reading* reading;
    PixPtr frame;
    PixPtr grey;  // the frame as grabbed, for a pass that rereads its small lines
    std::string text;
};

// Each small line again, cut out of the frame as grabbed, enlarged and
// thresholded against its own background: one picture more, whose words and
// whole reading follow the pass's own.
std::string reread_small_lines(const OcrLibrary& api, const Reading& reading, Pix* grey,
                               std::vector<LineBox> lines) {
    auto height = [](const LineBox& l) { return l.bottom - l.top; };
    auto width = [](const LineBox& l) { return l.right - l.left; };
    std::erase_if(lines, [&](const LineBox& l) {
        return height(l) < MIN_SMALL_LINE_HEIGHT || height(l) > SMALL_LINE_HEIGHT ||
               width(l) < MIN_LINE_WIDTH_IN_HEIGHTS * height(l);
    });
    // The longest first: an address is a long line, specks of texture short
    // ones. Lines as long keep the order read.
    std::sort(lines.begin(), lines.end(), [&](const LineBox& a, const LineBox& b) {
        return width(a) != width(b) ? width(a) > width(b) : a.order < b.order;
    });
    if (lines.size() > MAX_SMALL_LINES) lines.resize(MAX_SMALL_LINES);
    std::string sure, whole;
    const std::string& latin = reading.latin;
    for (const auto& line : lines) {
        PixPtr picture = small_line_lettering(grey, line.left, line.top, width(line), height(line), SMALL_LINE_SCALE);
        if (!picture) continue;
        std::string text =
            read_pass(api, latin, reading.engines_of(latin), tesseract::PSM_SINGLE_BLOCK, true, picture.get());
        auto cut = text.find(OCR_WHOLE_READING_SEPARATOR);
        sure += text.substr(0, cut);
        whole += cut == std::string::npos ? text : text.substr(cut + OCR_WHOLE_READING_SEPARATOR.size());
    }
    if (sure.empty() && whole.empty()) return {};
    return std::string(OCR_PASS_SEPARATOR) + sure + std::string(OCR_WHOLE_READING_SEPARATOR) + whole;
}

// Never throws: it may be the body of a thread.
void read_job(Job& job) noexcept {
    try {
        const OcrLibrary* api = library_for_this_thread();
        if (!api) return;
        PixPtr picture = pass_picture(*job.pass, std::move(job.frame));
        if (!picture) return;
        const std::string& language = job.reading->language_of(*job.pass);
        const bool whole = first_over_its_picture(static_cast<size_t>(job.pass - PASSES));
        std::vector<LineBox> lines;
        job.text = read_pass(*api, language, job.reading->engines_of(language), job.pass->mode, whole, picture.get(),
                             job.grey ? &lines : nullptr);
        if (job.grey) job.text += reread_small_lines(*api, *job.reading, job.grey.get(), std::move(lines));
    } catch (...) { job.text.clear(); }
}

std::string tesseract_recognise(std::string_view image_bytes) {
    if (!library_for_this_thread() || !leptonica_library()) return {};
    const Reading reading;

    PixPtr decoded(leptonica().pixReadMem(reinterpret_cast<const l_uint8*>(image_bytes.data()), image_bytes.size()));
    if (!decoded) return {};
    PixPtr grey(leptonica().pixConvertTo8(decoded.get(), 0));
    if (!grey) return {};
    PixPtr large = enlarged(grey.get(), ENLARGED);

    // Every pass gets its own picture: Leptonica's reference counts are not
    // safe across threads.
    std::vector<Job> jobs;
    jobs.reserve(std::size(PASSES));
    for (const auto& pass : PASSES) {
        Pix* frame = pass.scale == AS_GRABBED ? grey.get() : large.get();
        jobs.push_back({&pass, &reading, PixPtr(frame ? leptonica().pixCopy(nullptr, frame) : nullptr),
                        PixPtr(pass.rereads_small_lines ? leptonica().pixCopy(nullptr, grey.get()) : nullptr), {}});
    }

    // Each thread reads the next pass not yet taken until none is left; this
    // one reads too, and alone when no other thread starts.
    std::atomic<size_t> next{0};
    auto read_passes = [&jobs, &next] {
        for (size_t i; (i = next.fetch_add(1)) < jobs.size();)
            if (jobs[i].frame) read_job(jobs[i]);
    };
    std::vector<std::thread> threads;
    threads.reserve(reading.threads);
    for (size_t i = 1; i < reading.threads; ++i) {
        try {
            threads.emplace_back([&read_passes] {
                pthread_setname_np(pthread_self(), "tolvia-ocr");
                read_passes();
            });
        } catch (...) { break; }
    }
    read_passes();
    for (auto& t : threads) t.join();

    std::string text;
    for (const auto& job : jobs) {
        if (!text.empty()) text += OCR_PASS_SEPARATOR;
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

void prepare_text_recognition() {
    if (recogniser.load()) return;
    try {
        // Claimed here, so that a recognition that starts before an engine is
        // loaded waits for it; the library itself loads on the first thread.
        const Reading reading;
        for (const auto& pass : PASSES) {
            const std::string& language = reading.language_of(pass);
            while (engine_pool().claim(language, reading.engines_of(language))) {
                bool started = start_detached_thread(
                    [language] {
                        Engine engine;
                        try {
                            if (const OcrLibrary* api = library_for_this_thread())
                                engine = load_engine(*api, language);
                        } catch (...) { engine.reset(); }
                        engine_pool().finish_loading(language, std::move(engine));
                    },
                    "tolvia-ocr");
                if (!started) {
                    engine_pool().finish_loading(language, nullptr);
                    return;
                }
            }
        }
    } catch (...) {}
}

void set_text_recogniser(TextRecogniser r) {
    recogniser.store(r);
}

}  // namespace tolvia
