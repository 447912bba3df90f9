/*
 * Maps language tags and locale names to traineddata names, and builds the ordered list of
 * languages the engine is tried with. ocr_language_candidates gathers tags from the environment
 * and then the fixed fallbacks, and passes each through ocr_language_for, keeping only the first
 * time each language appears. ocr_language_with_profile then builds the engine's language string
 * from the first candidate.
 */
#include "platform/ocr_languages.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "base/ascii_case.hpp"

namespace tolvia {
namespace {

// ISO 639-1 codes and the traineddata names of the same languages.
constexpr std::pair<std::string_view, std::string_view> LANGUAGE_DATA[] = {
    {"ar", "ara"}, {"bg", "bul"}, {"cs", "ces"}, {"da", "dan"}, {"de", "deu"}, {"el", "ell"}, {"en", "eng"},
    {"es", "spa"}, {"fi", "fin"}, {"fr", "fra"}, {"he", "heb"}, {"hi", "hin"}, {"hr", "hrv"}, {"hu", "hun"},
    {"id", "ind"}, {"it", "ita"}, {"ja", "jpn"}, {"ko", "kor"}, {"ms", "msa"}, {"nb", "nor"}, {"nl", "nld"},
    {"nn", "nor"}, {"no", "nor"}, {"pl", "pol"}, {"pt", "por"}, {"ro", "ron"}, {"ru", "rus"}, {"sk", "slk"},
    {"sr", "srp"}, {"sv", "swe"}, {"th", "tha"}, {"tr", "tur"}, {"uk", "ukr"}, {"vi", "vie"},
};

}  // namespace

// Only the first part picks the language, except for Chinese, where later parts choose the script;
// "zh_TW.UTF-8" becomes "zh_tw", split into zh and tw, giving "chi_tra".
std::optional<std::string> ocr_language_for(std::string_view tag) {
    // A locale name: language[_territory][.codeset][@modifier].
    tag = tag.substr(0, tag.find_first_of(".@"));
    std::string t = ascii_lowered(tag);
    std::vector<std::string_view> parts;
    std::string_view rest = t;
    while (!rest.empty()) {
        size_t cut = rest.find_first_of("-_");
        parts.push_back(rest.substr(0, cut));
        if (cut == std::string_view::npos) break;
        rest.remove_prefix(cut + 1);
    }
    // An empty tag, or one that starts with '-' or '_', names no language.
    if (parts.empty() || parts[0].empty()) return std::nullopt;
    if (parts[0] == "zh") {
        // Traditional script when named, or implied by the region.
        for (size_t i = 1; i < parts.size(); ++i)
            if (parts[i] == "hant" || parts[i] == "tw" || parts[i] == "hk" || parts[i] == "mo")
                return "chi_tra";
        return "chi_sim";
    }
    // nb, nn and no all give "nor"; ocr_language_candidates keeps only the first of them.
    for (auto [code, data] : LANGUAGE_DATA)
        if (parts[0] == code) return std::string(data);
    return std::nullopt;
}

std::vector<std::string> ocr_language_candidates() {
    std::vector<std::string> tags;
    // LANGUAGE is a colon-separated list; an empty entry such as the middle of "en::de" becomes an
    // empty tag, which gives no language.
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest = list;
        while (true) {
            size_t colon = rest.find(':');
            tags.emplace_back(rest.substr(0, colon));
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"})
        if (const char* value = std::getenv(name)) tags.emplace_back(value);
    for (auto tag : OCR_LANGUAGES) tags.emplace_back(tag);

    std::vector<std::string> languages;
    // "en_US.UTF-8" from LANG and "en-US" from the fallbacks both give "eng", which stays at the
    // place of the first.
    for (const auto& tag : tags) {
        auto language = ocr_language_for(tag);
        if (language && std::find(languages.begin(), languages.end(), *language) == languages.end())
            languages.push_back(std::move(*language));
    }
    return languages;
}

std::string ocr_language_with_profile() {
    auto candidates = ocr_language_candidates();
    std::string latin(OCR_LATIN_LANGUAGE);
    // Candidates chi_sim then eng give "eng+chi_sim"; eng first gives "eng" alone rather than
    // "eng+eng".
    if (candidates.empty() || candidates.front() == latin) return latin;
    return latin + "+" + candidates.front();
}

}  // namespace tolvia
