// LanguageByComp: the languages the game offers. The value is what the preference store keeps under
// "Language", and each enumerator's name is the header of that language's column in the text table
// "text_client", so neither the order nor the names may change.
#pragma once

#include <cstdint>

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

}  // namespace swerve
