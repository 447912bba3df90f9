#pragma once

struct heif_context;

namespace tolvia {

// libheif's own HEVC decoder runs libde265 on a single thread; this one gives
// it the processors, so that the wavefront rows of a picture decode side by
// side. The planes and their colour tags are as libheif's decoder gives them.
void use_threaded_hevc_decoder(heif_context* ctx);

} // namespace tolvia
