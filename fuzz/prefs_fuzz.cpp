// libFuzzer target: the values a preference store holds on load are whatever a tool, another
// version or a damaged disk left. The bytes become either the store's file itself (first byte odd)
// or rows of any kind and storage class in a sound file; opening must keep the game going (the
// file set aside when damaged), every read gives a value of its type, and a stored nickname comes
// out within the nickname rules.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/core/Log.h"
#include "platform/prefs/PrefStore.h"
#include "ui/Nickname.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Folder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("swerve-prefs-fuzz-" + std::to_string(getpid()));
        fs::create_directories(dir);
        swerve::Log::SetSink([](swerve::LogLevel, std::string_view) {});
        return dir;
    }();
    return folder;
}

// Rows: kind selector, storage class selector, key length, key, value length, value.
void WriteRows(const fs::path& file, const uint8_t* data, size_t size) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) std::abort();
    sqlite3_exec(db, "CREATE TABLE prefs(key TEXT PRIMARY KEY NOT NULL, kind TEXT NOT NULL, value) WITHOUT ROWID",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO prefs VALUES(?1, ?2, ?3)", -1, &insert, nullptr);
    static const char* const kinds[] = {"int", "float", "string", "boolean", ""};
    static const char* const keys[] = {"Nickname", "WinCnt", "MMR", "FlagIdx", "Language", "Sensitivity"};
    size_t i = 0;
    while (i + 3 <= size) {
        const uint8_t kind = data[i], type = data[i + 1], length = data[i + 2] % 32;
        i += 3;
        const std::string_view value(reinterpret_cast<const char*>(data) + i, std::min<size_t>(length, size - i));
        i += value.size();
        const char* key = keys[kind % 6];
        sqlite3_bind_text(insert, 1, key, -1, SQLITE_STATIC);
        sqlite3_bind_text(insert, 2, kinds[(kind / 6) % 5], -1, SQLITE_STATIC);
        int64_t number = 0;
        for (char c : value) number = (number << 8) | static_cast<unsigned char>(c);
        switch (type % 5) {
            case 0: sqlite3_bind_int64(insert, 3, number); break;
            case 1: sqlite3_bind_double(insert, 3, double(number) / 7.0); break;
            case 2: sqlite3_bind_text(insert, 3, value.data(), int(value.size()), SQLITE_TRANSIENT); break;
            case 3: sqlite3_bind_blob(insert, 3, value.data(), int(value.size()), SQLITE_TRANSIENT); break;
            default: sqlite3_bind_null(insert, 3); break;
        }
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fs::path& dir = Folder();
    for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());
    const fs::path file = dir / swerve::PrefStore::FILE_NAME;
    if (size > 0 && (data[0] & 1)) {
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data) + 1, std::streamsize(size - 1));
    } else if (size > 0) {
        WriteRows(file, data + 1, size - 1);
    }
    swerve::PrefStore store = swerve::PrefStore::Open(dir);
    for (const char* key : {"Nickname", "WinCnt", "MMR", "FlagIdx", "Language", "Sensitivity"}) {
        (void)store.GetInt(key, 7);
        (void)store.GetFloat(key, 0.5f);
        (void)store.GetString(key, "x");
    }
    const std::string nickname = swerve::Nickname::FromStore(store.GetString("Nickname"));
    if (swerve::Nickname::Utf16Units(nickname) > swerve::Nickname::MAX_UNITS) std::abort();
    store.SetInt("WinCnt", 1);
    return 0;
}
