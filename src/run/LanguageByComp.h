// LanguageByComp: the languages the game offers. The value is what the preference store keeps under
// "Language", and each enumerator's name is the header of that language's column in the text table
// "text_client", so neither the order nor the names may change.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace swerve {

enum class LanguageByComp : int32_t {
    eng = 0,
    kor = 1,
    jpn = 2,
    chn_tw = 3,
    chn_cn = 4,
    epo = 5,
    por = 6,
    fra = 7,
    ger = 8,
    ita = 9,
    may = 10,
    ind = 11,
    tha = 12,
    vie = 13,
};

inline constexpr int LANGUAGE_COUNT = 14;

// The text table's column of each language, in the enumeration's order; empty for a value outside
// it. Kept here, free of the engine, so that the command line can name the languages too.
constexpr std::string_view LanguageColumnName(LanguageByComp language) {
    constexpr std::array<std::string_view, LANGUAGE_COUNT> names = {
        "eng", "kor", "jpn", "chn_tw", "chn_cn", "epo", "por", "fra", "ger", "ita", "may", "ind", "tha", "vie",
    };
    const auto index = static_cast<std::size_t>(language);
    return index < names.size() ? names[index] : std::string_view();
}

}  // namespace swerve
