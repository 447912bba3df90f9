#include "preview/png_encoder.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>

#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <zlib.h>

#include "base/parallel_work.hpp"

namespace tolvia {
namespace {

constexpr std::uint8_t SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Rows go to a band until it holds about this many bytes: enough for deflate
// to find its runs, small enough to spread well over the threads.
constexpr std::size_t BAND_BYTES = 512 << 10;
// zlib header for deflate with a 32 KiB window at the fastest level.
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};
// A band whose deflate keeps more than STORE_KEPT / STORE_OF of its bytes is
// stored instead, unfiltered: the webview inflates and unfilters such a band
// far more slowly than it carries the few bytes deflate saved (noise-like
// pictures, say), while a picture that compresses well stays compressed.
constexpr std::size_t STORE_KEPT = 3, STORE_OF = 4;
// A band whose first filtered bytes (about SAMPLE_BYTES of them) already
// carry more than this share of their size in information, as order-0 entropy
// counts it, is stored without deflating it first: deflate at this level
// codes such bytes no smaller than that, so it could only end above the bound.
constexpr std::size_t SAMPLE_BYTES = 64 << 10;
constexpr double STORE_AT_ONCE = 0.78;

void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

std::uint32_t crc_of_type(const char* type) {
    return libdeflate_crc32(0, type, 4);
}

// Writes a whole chunk (length, type, data, CRC) at out; returns its end.
std::uint8_t* put_chunk(std::uint8_t* out, const char* type, const std::uint8_t* data, std::uint32_t n) {
    put_u32(out, n);
    std::memcpy(out + 4, type, 4);
    if (n) std::memcpy(out + 8, data, n);
    std::uint32_t crc = crc_of_type(type);
    if (n) crc = libdeflate_crc32(crc, data, n);  // a null buffer would restart the sum
    put_u32(out + 8 + n, crc);
    return out + 12 + n;
}

std::uint8_t colour_type(SampleLayout layout) {
    switch (layout) {
        case SampleLayout::Grey: return 0;
        case SampleLayout::GreyAlpha: return 4;
        case SampleLayout::Rgb: return 2;
        case SampleLayout::Rgba: return 6;
    }
    return 0;
}

inline unsigned magnitude(std::uint8_t b) {
    return b < 128 ? b : 256u - b;
}

inline std::uint8_t paeth(int a, int b, int c) {
    int p = a + b - c;
    int pa = p > a ? p - a : a - p;
    int pb = p > b ? p - b : b - p;
    int pc = p > c ? p - c : c - p;
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

#if defined(__SSE2__)
inline __m128i load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline void store(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// Sums of the bytes' magnitudes taken as signed values, in two 64-bit lanes.
inline __m128i magnitude_sums(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sad_epu8(_mm_min_epu8(v, _mm_sub_epi8(zero, v)), zero);
}

inline __m128i abs16(__m128i v) {
    return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v));
}

inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// The Paeth predictor in 16-bit lanes: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c|.
inline __m128i paeth16(__m128i a, __m128i b, __m128i c) {
    __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
    __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
    __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    return select(not_a, select(_mm_cmpgt_epi16(pb, pc), c, b), a);
}

inline __m128i paeth8(__m128i a, __m128i b, __m128i c) {
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = paeth16(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(c, zero));
    __m128i hi = paeth16(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(c, zero));
    return _mm_packus_epi16(lo, hi);
}
#endif

// Rows are filtered in pieces of at most this many bytes, and filtered bytes
// go to deflate once about BAND_BYTES wait: the scratch memory stays the same
// however wide the picture is.
constexpr std::size_t PIECE_BYTES = 256 << 10;
// Room before a piece for the pixel to its left (at most 8 bytes).
constexpr std::size_t LEAD = 8;

// The candidate filterings of a row, a piece at a time, and the sums by which
// the usual measure chooses one: the smallest sum of the bytes taken as
// signed values.
struct RowFilter {
    unsigned bpp;
    std::vector<std::uint8_t> candidates;  // Sub, Up, Average, Paeth, PIECE_BYTES apart

    explicit RowFilter(unsigned pixel) : bpp(pixel), candidates(PIECE_BYTES * 4) {}

    const std::uint8_t* candidate(unsigned type) const {
        return candidates.data() + (type - 1) * PIECE_BYTES;
    }

    // Filters bytes [start, start + len) of a row into the candidates and adds
    // each filter's magnitudes to sums (sums[0] for no filter). cur and prev
    // point at byte start; the bpp bytes before them are readable unless
    // start is 0.
    void filter_piece(const std::uint8_t* cur, const std::uint8_t* prev, std::size_t start, std::size_t len,
                      std::uint64_t (&sums)[5]) {
        std::uint8_t* sub = candidates.data();
        std::uint8_t* up = sub + PIECE_BYTES;
        std::uint8_t* avg = up + PIECE_BYTES;
        std::uint8_t* pae = avg + PIECE_BYTES;
        std::size_t i = 0;
        for (; start + i < bpp && i < len; ++i) {
            std::uint8_t x = cur[i], b = prev[i];
            sums[0] += magnitude(x);
            sums[1] += magnitude(sub[i] = x);
            sums[2] += magnitude(up[i] = static_cast<std::uint8_t>(x - b));
            sums[3] += magnitude(avg[i] = static_cast<std::uint8_t>(x - (b >> 1)));
            sums[4] += magnitude(pae[i] = static_cast<std::uint8_t>(x - b));
        }
#if defined(__SSE2__)
        __m128i acc[5] = {_mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128(),
                          _mm_setzero_si128()};
        const __m128i one = _mm_set1_epi8(1);
        for (; i + 16 <= len; i += 16) {
            __m128i x = load(cur + i), a = load(cur + i - bpp), b = load(prev + i), c = load(prev + i - bpp);
            // The rounded-up average less the bit it rounded by: floor((a + b) / 2).
            __m128i mean = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), one));
            __m128i f[4] = {_mm_sub_epi8(x, a), _mm_sub_epi8(x, b), _mm_sub_epi8(x, mean),
                            _mm_sub_epi8(x, paeth8(a, b, c))};
            acc[0] = _mm_add_epi64(acc[0], magnitude_sums(x));
            for (int k = 0; k < 4; ++k) {
                store(sub + k * PIECE_BYTES + i, f[k]);
                acc[k + 1] = _mm_add_epi64(acc[k + 1], magnitude_sums(f[k]));
            }
        }
        for (int k = 0; k < 5; ++k) {
            alignas(16) std::uint64_t lanes[2];
            _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc[k]);
            sums[k] += lanes[0] + lanes[1];
        }
#endif
        for (; i < len; ++i) {
            std::uint8_t x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            sums[0] += magnitude(x);
            sums[1] += magnitude(sub[i] = static_cast<std::uint8_t>(x - a));
            sums[2] += magnitude(up[i] = static_cast<std::uint8_t>(x - b));
            sums[3] += magnitude(avg[i] = static_cast<std::uint8_t>(x - ((a + b) >> 1)));
            sums[4] += magnitude(pae[i] = static_cast<std::uint8_t>(x - paeth(a, b, c)));
        }
    }
};

unsigned best_filter(const std::uint64_t (&sums)[5]) {
    unsigned best = 0;
    for (unsigned f = 1; f < 5; ++f)
        if (sums[f] < sums[best]) best = f;
    return best;
}

struct Band {
    std::uint32_t first_row = 0;
    std::uint32_t rows = 0;
    PngBytes out;  // length, "IDAT", data, room for Adler-32 and CRC
    std::size_t capacity = 0;
    std::size_t data_size = 0;  // bytes of chunk data written
    std::uint32_t crc = 0;      // over the type and the data so far
    std::uint32_t adler = 1;    // of this band's filtered bytes
    std::size_t filtered_size = 0;
};

// One thread's tools, made once and used for every band it takes.
struct BandWorker {
    z_stream zs{};
    bool zs_ready = false;
    z_stream store{};  // level 0: stored blocks
    bool store_ready = false;
    std::vector<std::uint8_t> pending;  // filtered bytes not yet given to deflate
    std::size_t pending_size = 0;
    std::vector<std::uint8_t> zeros;  // the row above the first
    // Pieces of converted rows (16-bit samples in big-endian order, or RGB
    // with its alpha): this row's and the one above.
    std::vector<std::uint8_t> converted[2];
    std::uint64_t converted_above = ~std::uint64_t{0};  // the row whose whole piece converted[1] holds
    std::optional<RowFilter> filter;

    BandWorker() = default;
    BandWorker(const BandWorker&) = delete;
    BandWorker& operator=(const BandWorker&) = delete;
    ~BandWorker() {
        if (zs_ready) deflateEnd(&zs);
        if (store_ready) deflateEnd(&store);
    }
};

// How the samples become PNG's bytes before filtering.
enum class Conversion { None, SwapPairs, AddAlpha };

struct Plan {
    const DecodedPicture& pic;
    std::size_t row_bytes = 0;  // in the PNG
    std::size_t stride = 0;     // in the samples
    unsigned bpp = 0;
    Conversion conversion = Conversion::None;
    std::vector<Band> bands;
};

const std::uint8_t* row_at(const Plan& plan, std::uint32_t y) {
    return plan.pic.samples.get() + std::size_t{y} * plan.stride;
}

// Bytes [from, from + n) of row y in PNG's form, written to dst.
void convert(const Plan& plan, std::uint32_t y, std::size_t from, std::size_t n, std::uint8_t* dst) {
    if (plan.conversion == Conversion::SwapPairs) {
        const std::uint8_t* src = row_at(plan, y) + from;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            dst[i] = src[i + 1];
            dst[i + 1] = src[i];
        }
        return;
    }
    const std::uint8_t* src = row_at(plan, y) + from / 4 * 3;
    for (std::size_t i = 0; i < n; i += 4, src += 3) {
        dst[i] = src[0];
        dst[i + 1] = src[1];
        dst[i + 2] = src[2];
        dst[i + 3] = 255;
    }
}

std::string zlib_error(const z_stream& zs, int code) {
    if (zs.msg) return zs.msg;
    return fmt::format("zlib error {}", code);
}

// Compresses n filtered bytes into the band's chunk, which grows as needed.
// flush is Z_NO_FLUSH, Z_SYNC_FLUSH (a band's end, on a byte boundary) or
// Z_FINISH (the picture's end).
std::optional<std::string> deflate_into(Band& band, z_stream& zs, const std::uint8_t* data, std::size_t n,
                                        int flush) {
    band.adler = libdeflate_adler32(band.adler, data, n);
    band.filtered_size += n;
    zs.next_in = const_cast<Bytef*>(data);
    zs.avail_in = static_cast<uInt>(n);
    for (;;) {
        // The chunk's head before the data, and room for the Adler-32 and the CRC after it.
        std::size_t room = band.capacity - 8 - band.data_size - 8;
        if (room < 64) {
            // A mapped block grows without being copied.
            auto* grown = static_cast<std::uint8_t*>(std::realloc(band.out.get(), band.capacity * 2));
            if (!grown) return std::string("out of memory");
            (void)band.out.release();
            band.out.reset(grown);
            band.capacity *= 2;
            continue;
        }
        std::uint8_t* at = band.out.get() + 8 + band.data_size;
        zs.next_out = at;
        zs.avail_out = static_cast<uInt>(std::min<std::size_t>(room, std::size_t{1} << 30));
        const int rc = deflate(&zs, flush);
        band.data_size += static_cast<std::size_t>(zs.next_out - at);
        if (flush == Z_FINISH ? rc == Z_STREAM_END : zs.avail_in == 0 && zs.avail_out > 0)
            return std::nullopt;
        if ((rc != Z_OK && rc != Z_BUF_ERROR) || (rc == Z_BUF_ERROR && zs.avail_out > 0))
            return zlib_error(zs, rc);
    }
}

// Filters and compresses one band into its own IDAT chunk, or stores it when
// deflate saves too little. Every band but the last ends with a sync flush, on
// a byte boundary, so that the bands joined make one deflate stream. The error
// is zlib's text.
std::optional<std::string> encode_band(Plan& plan, std::size_t index, BandWorker& w) {
    Band& band = plan.bands[index];
    const bool first = index == 0;
    const bool last = index + 1 == plan.bands.size();
    const std::size_t n = plan.row_bytes;
    const unsigned bpp = plan.bpp;

    if (!w.zs_ready) {
        // Level 1 with run-length matching: the fast setting, and on filtered
        // photographs as small as level 1's general matching and faster.
        int rc = deflateInit2(&w.zs, 1, Z_DEFLATED, -15, 8, Z_RLE);
        if (rc != Z_OK) return zlib_error(w.zs, rc);
        w.zs_ready = true;
        w.filter.emplace(bpp);
        w.pending.resize(BAND_BYTES + PIECE_BYTES + 1);
        w.zeros.assign(LEAD + std::min(n, PIECE_BYTES), 0);
        if (plan.conversion != Conversion::None)
            for (auto& b : w.converted) b.resize(LEAD + std::min(n, PIECE_BYTES));
    } else if (int rc = deflateReset(&w.zs); rc != Z_OK) {
        return zlib_error(w.zs, rc);
    }

    const std::size_t total = std::size_t{band.rows} * (n + 1);
    band.capacity = 8 + 2 + deflateBound(&w.zs, static_cast<uLong>(std::min(total, 2 * BAND_BYTES))) + 64 + 8;
    band.out.reset(static_cast<std::uint8_t*>(std::malloc(band.capacity)));
    if (!band.out) return std::string("out of memory");
    if (first) {
        std::memcpy(band.out.get() + 8, ZLIB_HEADER, 2);
        band.data_size = 2;
    }

    std::optional<std::string> error;
    z_stream* zs = &w.zs;
    bool plain = false;  // every row unfiltered, as it is stored
    auto append = [&](const std::uint8_t* data, std::size_t len) {
        if (error) return;
        std::memcpy(w.pending.data() + w.pending_size, data, len);
        w.pending_size += len;
        if (w.pending_size >= BAND_BYTES) {
            error = deflate_into(band, *zs, w.pending.data(), w.pending_size, Z_NO_FLUSH);
            w.pending_size = 0;
        }
    };
    // Bytes [start, start + len) of row y and of the row above, in PNG's byte
    // order, with the pixel before them where there is one.
    auto piece = [&](std::uint32_t y, std::size_t start, std::size_t len) {
        const std::size_t lead = start ? bpp : 0;
        if (plan.conversion == Conversion::None)
            return std::pair{row_at(plan, y) + start,
                             y == 0 ? w.zeros.data() + LEAD : row_at(plan, y - 1) + start};
        const std::uint8_t* prev = w.zeros.data() + LEAD;
        if (y > 0) {
            if (!(len == n && w.converted_above == y - 1))
                convert(plan, y - 1, start - lead, len + lead, w.converted[1].data() + LEAD - lead);
            prev = w.converted[1].data() + LEAD;
        }
        convert(plan, y, start - lead, len + lead, w.converted[0].data() + LEAD - lead);
        const std::uint8_t* cur = w.converted[0].data() + LEAD;
        return std::pair{cur, prev};
    };

    auto encode_rows = [&]() -> std::optional<std::string> {
        for (std::uint32_t r = 0; r < band.rows && !error; ++r) {
            const std::uint32_t y = band.first_row + r;
            std::uint64_t sums[5] = {0, 0, 0, 0, 0};
            std::uint8_t type;
            if (n <= PIECE_BYTES) {
                auto [cur, prev] = piece(y, 0, n);
                if (!plain) w.filter->filter_piece(cur, prev, 0, n, sums);
                type = plain ? 0 : static_cast<std::uint8_t>(best_filter(sums));
                append(&type, 1);
                append(type == 0 ? cur : w.filter->candidate(type), n);
                if (plan.conversion != Conversion::None) {
                    // This row, converted, is the next one's row above.
                    std::swap(w.converted[0], w.converted[1]);
                    w.converted_above = y;
                }
                continue;
            }
            // A long row: the sums over all its pieces first, then the chosen
            // filtering made again piece by piece.
            for (std::size_t at = 0; at < n && !plain; at += PIECE_BYTES) {
                const std::size_t len = std::min(PIECE_BYTES, n - at);
                auto [cur, prev] = piece(y, at, len);
                w.filter->filter_piece(cur, prev, at, len, sums);
            }
            type = plain ? 0 : static_cast<std::uint8_t>(best_filter(sums));
            append(&type, 1);
            for (std::size_t at = 0; at < n && !error; at += PIECE_BYTES) {
                const std::size_t len = std::min(PIECE_BYTES, n - at);
                auto [cur, prev] = piece(y, at, len);
                if (type != 0) w.filter->filter_piece(cur, prev, at, len, sums);
                append(type == 0 ? cur : w.filter->candidate(type), len);
            }
            w.converted_above = ~std::uint64_t{0};
        }
        if (!error)
            error = deflate_into(band, *zs, w.pending.data(), w.pending_size, last ? Z_FINISH : Z_SYNC_FLUSH);
        w.pending_size = 0;
        return error;
    };
    // The bits a byte of the band's first rows, filtered, carries at least.
    auto sampled_information = [&]() {
        std::size_t counts[256] = {};
        std::size_t seen = 0;
        for (std::uint32_t r = 0; r < band.rows && seen < SAMPLE_BYTES; ++r) {
            const std::uint32_t y = band.first_row + r;
            const std::size_t len = std::min(n, PIECE_BYTES);
            std::uint64_t sums[5] = {0, 0, 0, 0, 0};
            auto [cur, prev] = piece(y, 0, len);
            w.filter->filter_piece(cur, prev, 0, len, sums);
            const unsigned type = best_filter(sums);
            const std::uint8_t* bytes = type == 0 ? cur : w.filter->candidate(type);
            ++counts[type];
            for (std::size_t i = 0; i < len; ++i) ++counts[bytes[i]];
            seen += len + 1;
        }
        w.converted_above = ~std::uint64_t{0};
        double bits = 0;
        for (std::size_t c : counts)
            if (c) bits -= static_cast<double>(c) * std::log2(static_cast<double>(c) / static_cast<double>(seen));
        return bits / static_cast<double>(seen) / 8;
    };
    const std::size_t head = first ? sizeof ZLIB_HEADER : 0;
    const bool store_at_once = sampled_information() > STORE_AT_ONCE;
    if (!store_at_once)
        if (auto e = encode_rows()) return e;
    if (store_at_once || (band.data_size - head) * STORE_OF > total * STORE_KEPT) {
        if (!w.store_ready) {
            int rc = deflateInit2(&w.store, 0, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
            if (rc != Z_OK) return zlib_error(w.store, rc);
            w.store_ready = true;
        } else if (int rc = deflateReset(&w.store); rc != Z_OK) {
            return zlib_error(w.store, rc);
        }
        band.data_size = head;
        band.adler = 1;
        band.filtered_size = 0;
        w.converted_above = ~std::uint64_t{0};
        zs = &w.store;
        plain = true;
        if (auto e = encode_rows()) return e;
    }
    std::memcpy(band.out.get() + 4, "IDAT", 4);
    band.crc = libdeflate_crc32(crc_of_type("IDAT"), band.out.get() + 8, band.data_size);
    return std::nullopt;
}

std::expected<PngFile, std::string> encode_bands(const DecodedPicture& pic) {
    Plan plan{pic, 0, 0, 0, Conversion::None, {}};
    plan.bpp = static_cast<unsigned>(pixel_bytes(pic));
    plan.row_bytes = std::size_t{pic.width} * plan.bpp;
    // A chunk's length is a 31-bit number: a band of one such row still fits.
    if (plan.row_bytes > (std::size_t{1} << 30)) return std::unexpected("image rows too long");
    if (pic.opaque_rgb && (pic.layout != SampleLayout::Rgba || pic.type != SampleType::U8))
        return std::unexpected("only 8-bit RGBA can be held without its alpha");
    plan.conversion = pic.opaque_rgb                ? Conversion::AddAlpha
                      : pic.type == SampleType::U16 ? Conversion::SwapPairs
                                                    : Conversion::None;
    const std::size_t packed = pic.opaque_rgb ? std::size_t{pic.width} * 3 : plan.row_bytes;
    if (pic.stride != 0 && pic.stride < packed) return std::unexpected("rows overlap");
    plan.stride = pic.stride ? pic.stride : packed;
    const std::uint32_t band_rows =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(BAND_BYTES / plan.row_bytes, 1, pic.height));
    const std::size_t band_count = (pic.height + std::size_t{band_rows} - 1) / band_rows;
    plan.bands.resize(band_count);
    for (std::size_t i = 0; i < band_count; ++i) {
        plan.bands[i].first_row = static_cast<std::uint32_t>(i * band_rows);
        plan.bands[i].rows = std::min(band_rows, pic.height - plan.bands[i].first_row);
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex error_lock;
    std::string error;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_limit(), band_count));
    run_workers(workers, [&](unsigned) {
        BandWorker w;
        for (std::size_t i; !failed && (i = next.fetch_add(1)) < band_count;) {
            if (auto e = encode_band(plan, i, w)) {
                std::lock_guard lock(error_lock);
                if (!failed.exchange(true)) error = *e;
            }
        }
    });
    if (failed) return std::unexpected(error);

    // One Adler-32 over all the bands, stored at the end of the last one.
    std::uint32_t adler = plan.bands[0].adler;
    for (std::size_t i = 1; i < band_count; ++i)
        adler = static_cast<std::uint32_t>(
            adler32_combine(adler, plan.bands[i].adler, static_cast<z_off_t>(plan.bands[i].filtered_size)));
    Band& tail_band = plan.bands.back();
    std::uint8_t* adler_at = tail_band.out.get() + 8 + tail_band.data_size;
    put_u32(adler_at, adler);
    tail_band.crc = libdeflate_crc32(tail_band.crc, adler_at, 4);
    tail_band.data_size += 4;

    PngFile png;
    constexpr std::size_t HEAD = 8 + 25;
    PngBytes head(static_cast<std::uint8_t*>(std::malloc(HEAD + 12)));
    if (!head) return std::unexpected("out of memory");
    std::memcpy(head.get(), SIGNATURE, 8);
    std::uint8_t ihdr[13];
    put_u32(ihdr, pic.width);
    put_u32(ihdr + 4, pic.height);
    ihdr[8] = static_cast<std::uint8_t>(sample_bytes(pic.type) * 8);
    ihdr[9] = colour_type(pic.layout);
    ihdr[10] = ihdr[11] = ihdr[12] = 0;  // deflate, adaptive filters, no interlace
    put_chunk(head.get() + 8, "IHDR", ihdr, 13);
    std::uint8_t* iend = head.get() + HEAD;
    put_chunk(iend, "IEND", nullptr, 0);

    png.pieces.reserve(band_count + 2);
    png.pieces.emplace_back(head.get(), HEAD);
    for (Band& band : plan.bands) {
        put_u32(band.out.get(), static_cast<std::uint32_t>(band.data_size));
        put_u32(band.out.get() + 8 + band.data_size, band.crc);
        png.pieces.emplace_back(band.out.get(), band.data_size + 12);
        png.storage.push_back(std::move(band.out));
    }
    png.pieces.emplace_back(iend, 12);
    png.storage.push_back(std::move(head));
    for (auto piece : png.pieces) png.size += piece.size();
    return png;
}

}  // namespace

std::expected<PngFile, std::string> encode_png(const DecodedPicture& pic) {
    if (pic.type == SampleType::F32) return std::unexpected("floating-point samples have no PNG form");
    if (pic.width == 0 || pic.height == 0 || pic.width > 0x7fffffffu || pic.height > 0x7fffffffu)
        return std::unexpected(fmt::format("invalid image dimensions {} x {}", pic.width, pic.height));
    if (!pic.samples) return std::unexpected("no pixel data");

    // Memory running out is an encoding failure like any other, for the
    // caller to fall back on.
    try {
        return encode_bands(pic);
    } catch (const std::bad_alloc&) { return std::unexpected("out of memory"); }
}

}  // namespace tolvia
