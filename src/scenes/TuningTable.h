// TuningTable: the editor values of a scene, read from a shipped table with exactly the columns
// key, value, unit (the unit column is for the reader of the table). Every fault is a DataError
// naming the table, the row and the column: a column missing or unknown, a row without a value
// or with too many fields, a key twice, a value that is not a number (or not a whole number
// where one is needed), a key that is asked for but has no row, and a row nobody asked for (a
// misspelt key would otherwise leave its field at the value of the code).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace swerve {

class TuningTable {
public:
    // Reads resources/Data/<table>.csv.
    static TuningTable Read(std::string_view table);
    // The same from a table's text.
    static TuningTable Parse(std::string_view table, std::string_view text);

    float Float(std::string_view key) const;
    int Int(std::string_view key) const;

    // Sets every field that T lists (T::Fields) from the row prefix + the field's name. A field is
    // a member, or a member of a member (a size's x and y as two rows).
    template <typename T>
    void Fill(std::string_view prefix, T& into) const {
        T::Fields([&](std::string_view name, auto... path) { Get(Key(prefix, name), Reach(into, path...)); });
    }
    template <typename T>
    T Get(std::string_view prefix) const {
        T value{};
        Fill(prefix, value);
        return value;
    }

    // DataError for the first row that no Float, Int or Fill has asked for.
    void CheckEveryRowUsed() const;

    const std::string& table() const { return table_; }

private:
    static std::string Key(std::string_view prefix, std::string_view name);
    // The field at the end of a path of members.
    template <typename T>
    static T& Reach(T& object) {
        return object;
    }
    template <typename T, typename Member, typename... Rest>
    static auto& Reach(T& object, Member member, Rest... rest) {
        return Reach(object.*member, rest...);
    }
    void Get(const std::string& key, float& out) const { out = Float(key); }
    void Get(const std::string& key, int& out) const { out = Int(key); }

    struct Entry {
        std::string value;
        std::size_t row;
        mutable bool used = false;
    };
    const Entry& Find(std::string_view key) const;

    std::string table_;
    std::map<std::string, Entry, std::less<>> values_;
};

}  // namespace swerve
