#include "run/ResourceManager.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <utility>

#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/core/Utf8.h"
#include "platform/resources/Resources.h"
#include "run/GameManager.h"

namespace swerve {

namespace {

constexpr int REGION_DRAW_COUNT = 100;  // r and s are percentages
constexpr int ENGLISH_SHARE = 60;       // r below this: English names
constexpr int KOREAN_END = 70;
constexpr int JAPANESE_END = 80;
constexpr int CHINESE_END = 90;
constexpr int OWN_GROUP_SHARE = 60;     // s below this: a flag from the player's own group
constexpr int ENGLISH_FLAG_SHARE = 90;  // s below this (and not below 60): an English-speaking flag

// Integer draws exclude their upper bound; the flag groups are written inclusive.
int DrawInclusive(Random& random, int first, int last) { return random.Range(first, last + 1); }

// The UTF-16 units of UTF-8 text, one at a time, so a caller can stop at the first that decides;
// a malformed sequence is one unit, U+FFFD.
class Utf16Units {
public:
    explicit Utf16Units(std::string_view text) : text_(text) {}

    bool Next(uint16_t& unit) {
        if (pendingLow_ != 0) {
            unit = pendingLow_;
            pendingLow_ = 0;
            return true;
        }
        if (pos_ >= text_.size()) return false;
        uint32_t code = utf8::Next(text_, pos_);
        if (code >= 0x10000) {
            code -= 0x10000;
            unit = static_cast<uint16_t>(0xD800 + (code >> 10));
            pendingLow_ = static_cast<uint16_t>(0xDC00 + (code & 0x3FF));
        } else {
            unit = static_cast<uint16_t>(code);
        }
        return true;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    uint16_t pendingLow_ = 0;
};

// Width and height from a PNG's header chunk, which every PNG starts with; 0 x 0 when the file is
// unreadable or not a PNG (the renderer reports that when it decodes the picture).
std::pair<int, int> PngSize(const std::filesystem::path& path) {
    unsigned char header[24] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return {0, 0};
    static constexpr unsigned char SIGNATURE[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (std::size_t i = 0; i < sizeof SIGNATURE; ++i) {
        if (header[i] != SIGNATURE[i]) return {0, 0};
    }
    if (header[12] != 'I' || header[13] != 'H' || header[14] != 'D' || header[15] != 'R') return {0, 0};
    const auto bigEndian = [&](std::size_t at) {
        return (uint32_t{header[at]} << 24) | (uint32_t{header[at + 1]} << 16) | (uint32_t{header[at + 2]} << 8) |
               uint32_t{header[at + 3]};
    };
    const uint32_t width = bigEndian(16);
    const uint32_t height = bigEndian(20);
    if (width > 0x7FFFFFFF || height > 0x7FFFFFFF) return {0, 0};
    return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

// ---- creation -----------------------------------------------------------------------------------

void ResourceManager::Awake() {
    const ResourceManager* instance = engine().Service<ResourceManager>();
    if (instance && instance != this) {
        // The copy that came with a reloaded scene: the first one's lists are already loaded.
        engine().Destroy(object());
        return;
    }
    engine().Provide<ResourceManager>(this);
    engine().DontDestroyOnLoad(object());
    flagIdxIndias = {FLAG_IDX_INDIA, FLAG_IDX_PAKISTAN, FLAG_IDX_BANGLADESH, FLAG_IDX_NEPAL};
    userNameList_en = ReadNameTable(TABLE_NAME_EN);
    userNameList_kr = ReadNameTable(TABLE_NAME_KR);
    userNameList_jp = ReadNameTable(TABLE_NAME_JP);
    userNameList_cn = ReadNameTable(TABLE_NAME_CN);
    userNameList_tw = ReadNameTable(TABLE_NAME_TW);
    LoadFlags();
}

void ResourceManager::OnDestroy() {
    if (engine().Service<ResourceManager>() == this) engine().Provide<ResourceManager>(nullptr);
}

std::vector<CSVReader::Row> ResourceManager::ReadCheckedNameTable(const char* table) {
    std::vector<CSVReader::Row> rows = CSVReader::ReadByHeader(table);
    if (rows.empty()) throw DataError(table, 0, COLUMN_USER_NAME, "no names; the table needs at least one row");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto name = rows[i].find(COLUMN_USER_NAME);
        // Row numbers count the file's lines: the header is line 1, so data row i is line i + 2.
        if (name == rows[i].end()) {
            throw DataError(table, i + 2, COLUMN_USER_NAME, "missing (is the column in the header?)");
        }
        if (name->second.empty()) throw DataError(table, i + 2, COLUMN_USER_NAME, "empty nickname");
    }
    return rows;
}

void ResourceManager::CheckNameTables() {
    for (const char* table : {TABLE_NAME_EN, TABLE_NAME_KR, TABLE_NAME_JP, TABLE_NAME_CN, TABLE_NAME_TW}) {
        ReadCheckedNameTable(table);
    }
}

std::vector<CSVReader::Row> ResourceManager::ReadNameTable(const char* table) {
    try {
        return ReadCheckedNameTable(table);
    } catch (const DataError& error) {
        // One bad table must not keep the lobby from opening; its opponents get no nickname.
        Log::Line(LogLevel::Error, "ResourceManager: ", error.what(), "; the table is left empty");
        return {};
    }
}

void ResourceManager::LoadFlags() {
    const Resources* resources = engine().resources();
    if (resources == nullptr) {
        Log::Line(LogLevel::Error, "ResourceManager: no resources set on the engine; no flags loaded");
        return;
    }
    for (SpriteAsset& asset : resources->LoadAllSprites(FLAG_FOLDER)) {
        auto [width, height] = PngSize(asset.path);
        flagSpriteList.emplace_back(std::move(asset.name), asset.path.string(), width, height);
    }
    if (flagSpriteList.size() < static_cast<std::size_t>(FLAG_COUNT_MIN)) {
        Log::Line(LogLevel::Error, "ResourceManager: ", flagSpriteList.size(), " flags in \"", FLAG_FOLDER,
                  "\", fewer than the ", FLAG_COUNT_MIN, " the fixed flag indices need (run tools/make_flags.py)");
    }
}

// ---- flags --------------------------------------------------------------------------------------

const Sprite& ResourceManager::GetFlag(int flagIdx) const {
    if (flagIdx < 0 || static_cast<std::size_t>(flagIdx) >= flagSpriteList.size()) {
        // Missing flag pictures (a damaged install, a stored index from a newer version) show an
        // empty flag, as the renderer shows any missing picture; said once for each index.
        if (missingFlagsReported_.insert(flagIdx).second) {
            Log::Line(LogLevel::Warning, "ResourceManager: no flag picture ", flagIdx, " (", flagSpriteList.size(),
                      " flags in \"", FLAG_FOLDER, "\"); showing none");
        }
        static const Sprite none;
        return none;
    }
    return flagSpriteList[static_cast<std::size_t>(flagIdx)];
}

// ---- made-up profiles ---------------------------------------------------------------------------

UserInfo ResourceManager::GetRandUserInfo() {
    int flagIdx = 0;
    std::string nickname = GetRandUserName(flagIdx);
    if (flagIdx == 0) flagIdx = GetRegionIdxByString(nickname);
    return UserInfo(std::move(nickname), flagIdx);
}

std::string ResourceManager::GetRandUserName(int& flagIdx) {
    Random& random = engine().random();
    flagIdx = 0;
    const std::vector<CSVReader::Row>* table = nullptr;
    const int r = random.Range(0, REGION_DRAW_COUNT);
    if (r < ENGLISH_SHARE) {
        table = &userNameList_en;
        const GameManager* game = engine().Service<GameManager>();
        const int ownFlag = game ? game->GetMyProfileData().flagIdx : 0;
        const int s = random.Range(0, REGION_DRAW_COUNT);
        if (s < OWN_GROUP_SHARE) {
            if (IsInRange(ownFlag, FLAG_IDX_SPAINSH_BEGIN, FLAG_IDX_SPAINSH_END)) {
                flagIdx = DrawInclusive(random, FLAG_IDX_SPAINSH_BEGIN, FLAG_IDX_SPAINSH_END);
            } else if (IsInRange(ownFlag, FLAG_IDX_ENGLISH_BEGIN, FLAG_IDX_ENGLISH_END)) {
                flagIdx = DrawInclusive(random, FLAG_IDX_ENGLISH_BEGIN, FLAG_IDX_ENGLISH_END);
            } else if (ownFlag == FLAG_IDX_INDIA || ownFlag == FLAG_IDX_NEPAL || ownFlag == FLAG_IDX_BANGLADESH ||
                       ownFlag == FLAG_IDX_PAKISTAN) {
                flagIdx =
                    flagIdxIndias[static_cast<std::size_t>(random.Range(0, static_cast<int>(flagIdxIndias.size())))];
            } else {
                flagIdx = ownFlag;
            }
        } else if (s < ENGLISH_FLAG_SHARE) {
            flagIdx = DrawInclusive(random, FLAG_IDX_ENGLISH_BEGIN, FLAG_IDX_ENGLISH_END);
        } else {
            flagIdx = random.Range(0, static_cast<int>(flagSpriteList.size()));
        }
    } else if (r < KOREAN_END) {
        table = &userNameList_kr;
        flagIdx = FLAG_IDX_KOREA;
    } else if (r < JAPANESE_END) {
        table = &userNameList_jp;
        flagIdx = FLAG_IDX_JAPAN;
    } else if (r < CHINESE_END) {
        table = &userNameList_cn;
        flagIdx = FLAG_IDX_CHINA;
    } else {
        table = &userNameList_tw;
        flagIdx = FLAG_IDX_TAIWAN;
    }
    // Drawn even for an empty table (an empty range makes no draw), so both devices stay in step.
    const int row = random.Range(0, static_cast<int>(table->size()));
    if (table->empty()) {
        Log::Line(LogLevel::Warning, "ResourceManager: the name table drawn is empty (see the error at start-up)");
        return {};
    }
    return (*table)[static_cast<std::size_t>(row)].at(COLUMN_USER_NAME);
}

const std::vector<CSVReader::Row>& ResourceManager::UserNameList(NameTable table) const {
    switch (table) {
        case NameTable::en: return userNameList_en;
        case NameTable::kr: return userNameList_kr;
        case NameTable::jp: return userNameList_jp;
        case NameTable::cn: return userNameList_cn;
        case NameTable::tw: return userNameList_tw;
    }
    return userNameList_en;
}

// ---- guessing a region from a name --------------------------------------------------------------

int ResourceManager::GetRegionIdxByString(std::string_view str) {
    int result = 0;
    bool isChinese = false;
    Utf16Units units(str);
    for (uint16_t unit = 0; units.Next(unit);) {
        switch (GetLanguageByUnicode(unit)) {
            case LanguageByComp::kor: return FLAG_IDX_KOREA;
            case LanguageByComp::jpn: return FLAG_IDX_JAPAN;
            case LanguageByComp::chn_tw:
                result = FLAG_IDX_CHINA;
                isChinese = true;
                break;
            default:
                // Latin after a Chinese character is a suffix ("李ab"), not the name's origin.
                if (!isChinese) result = DrawInclusive(engine().random(), FLAG_IDX_ENGLISH_BEGIN, FLAG_IDX_ENGLISH_END);
                break;
        }
    }
    return result;
}

LanguageByComp ResourceManager::GetLanguageByUnicode(int unicode) {
    if (IsInRange(unicode, 0x41, 0x5A) || IsInRange(unicode, 0x61, 0x7A)) return LanguageByComp::eng;
    if (IsInRange(unicode, 0x3040, 0x309F) || IsInRange(unicode, 0x30A0, 0x30FF)) return LanguageByComp::jpn;
    if (IsInRange(unicode, 0xFE30, 0xFE4F) || IsInRange(unicode, 0xF900, 0xFAFF) ||
        IsInRange(unicode, 0x4E00, 0x9FFF) || IsInRange(unicode, 0x3200, 0x32FF) ||
        IsInRange(unicode, 0x3300, 0x4DB5)) {
        return LanguageByComp::chn_tw;
    }
    if (IsInRange(unicode, 0xAC00, 0xD7A3) || IsInRange(unicode, 0x1100, 0x11FF) ||
        IsInRange(unicode, 0x3131, 0x3163) || IsInRange(unicode, 0xAC00, 0xD7AF)) {
        return LanguageByComp::kor;
    }
    return LanguageByComp::eng;
}

}  // namespace swerve
