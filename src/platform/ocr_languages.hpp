#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia {

// Tags tried, in this order, when no language of the user's profile gives an engine.
inline constexpr std::array<std::string_view, 3> OCR_LANGUAGES = {"en-US", "zh-Hans-CN", "zh-CN"};

// The recognition language (a traineddata name) for a language tag or locale
// name such as "en-US", "zh-Hans-CN" or "zh_TW.UTF-8"; none when there is none.
std::optional<std::string> ocr_language_for(std::string_view tag);

// The recognition languages to try, in order, each once: the profile's
// (LANGUAGE, then LC_ALL, LC_MESSAGES and LANG), then those of OCR_LANGUAGES.
std::vector<std::string> ocr_language_candidates();

// The recognition language that reads Latin letters.
inline constexpr std::string_view OCR_LATIN_LANGUAGE = "eng";

// The languages of the engine that reads a frame with the profile in mind:
// English always, for web addresses are written in Latin letters whatever the
// profile, and the profile's first language when it is another ("eng+chi_sim").
std::string ocr_language_with_profile();

}  // namespace tolvia
