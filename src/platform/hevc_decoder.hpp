#pragma once
#include <mutex>

struct heif_context;

namespace tolvia {

// libheif's own HEVC decoder runs libde265 on a single thread; this one gives
// it the processors, so that the wavefront rows of a picture decode side by
// side. The planes and their colour tags are as libheif's decoder gives them.
void use_threaded_hevc_decoder(heif_context* ctx);

// While one is alive and allowed, 8-bit Y'CbCr in libheif's default colours
// (BT.601 or unspecified, full range) leaves the decoder as R, G and B planes
// made on several threads, the same planes libheif would make on one. Allow
// it only where libheif would convert with those colours and take every plane
// as colour: no colour description of the file's own that says otherwise, no
// alpha picture. One is alive at a time; the next waits.
class HevcRgbOutput {
public:
    explicit HevcRgbOutput(bool allowed);
    ~HevcRgbOutput();
    HevcRgbOutput(const HevcRgbOutput&) = delete;
    HevcRgbOutput& operator=(const HevcRgbOutput&) = delete;

private:
    std::lock_guard<std::mutex> lock_;
};

}  // namespace tolvia
