// Tuning: the editor values of a scene, read from a shipped table with the columns
// key, value, unit (the unit column is for the reader of the table). A missing key or a value
// that is not a number is a DataError naming the table, the row and the key.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include <vector>

#include "platform/resources/CSVReader.h"

namespace swerve {

class Tuning {
public:
    // Reads resources/Data/<table>.csv.
    static Tuning Read(std::string_view table);
    // The same from a table's text (tests).
    static Tuning Parse(std::string_view table, std::string_view text);

    float Float(std::string_view key) const;
    int Int(std::string_view key) const;
    const std::string& table() const { return table_; }

private:
    static Tuning FromRows(std::string_view table, const std::vector<CSVReader::Row>& rows);
    struct Entry {
        std::string value;
        size_t row;
    };
    std::string table_;
    std::map<std::string, Entry, std::less<>> values_;
};

}  // namespace swerve
