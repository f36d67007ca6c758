/*
 * Reads comma-separated tables in two shapes: a list of rows keyed by column name, or one column's
 * values keyed by alias. The reading methods fetch a table's text from the active Resources and
 * hand it to the matching parser, which works on text alone. Quotation marks have no special
 * meaning, so every comma separates two fields. The two parsers differ in strictness: the row
 * parser throws on a repeated column name or a surplus field, while the alias parser accepts the
 * first and warns about the second. Row numbers in messages start at 1 with the header.
 */
#include "platform/resources/CSVReader.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "platform/core/DataError.h"
#include "platform/core/Log.h"
#include "platform/resources/Resources.h"

namespace swerve {
namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view ALIAS_COLUMN = "alias";

// Views into the text; they live as long as the text.
std::vector<std::string_view> SplitLines(std::string_view text) {
    // Left in place, the mark would become part of the first column's name, and a lookup of that
    // name would fail.
    if (text.starts_with(UTF8_BOM)) text.remove_prefix(UTF8_BOM.size());
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        // A carriage return followed by a line feed counts as one terminator. Blank lines in
        // between are kept, so an index into the result plus one is the line number in the text.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // A terminator at the very end leaves nothing behind it, and so no further line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The result has at least one field: an empty line gives one empty field, and "a,,b," gives four,
// the second and last of them empty. Callers rely on this when they use names[0].
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = line.find(',', start);
        if (comma == std::string_view::npos) {
            fields.push_back(line.substr(start));
            return fields;
        }
        fields.push_back(line.substr(start, comma - start));
        start = comma + 1;
    }
}

std::string Fields(std::size_t count) { return std::to_string(count) + (count == 1 ? " field" : " fields"); }

std::string Quoted(std::string_view value) { return "\"" + std::string(value) + "\""; }

std::string LoadTable(std::string_view file) {
    std::string table(file);
    const Resources* resources = Resources::Active();
    if (resources == nullptr) {
        // Row 0 and an empty column name stand for an error that concerns the table as a whole.
        throw DataError(table, 0, "", "no resources to read it from (the current engine has none)");
    }
    std::string name = "Data\\" + table;
    std::optional<std::string> text = resources->LoadText(name);
    if (!text) {
        throw DataError(table, 0, "",
                        "resource " + Quoted(name) + " not found in " + Quoted(resources->Root().string()));
    }
    return std::move(*text);
}

// A place in a table that the rules read without an error but that is most likely a mistake: said
// once per run for each place, however often the table is read (every change of language).
void WarnOnce(std::string_view table, std::size_t row, std::string_view column, std::string reason) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    // The DataError is built for its wording and not thrown. The full message is the key, so the
    // same place with a different reason is reported again.
    const std::string text = DataError(std::string(table), row, std::string(column), std::move(reason)).what();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(text).second) return;
    }
    // Logging happens after the lock is released, so a slow log does not hold up other threads
    // that are checking for repeats.
    Log::Line(LogLevel::Warning, text);
}

}  // namespace

// Names come back in table order with repeats left in; an empty text gives an empty list.
std::vector<std::string> CSVReader::ParseHeader(std::string_view text) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::vector<std::string> names;
    if (lines.empty()) return names;
    for (std::string_view name : SplitFields(lines[0])) names.emplace_back(name);
    return names;
}

std::string CSVReader::LoadText(std::string_view file) { return LoadTable(file); }

std::vector<CSVReader::Row> CSVReader::ReadByHeader(std::string_view file) {
    return ParseByHeader(file, LoadTable(file));
}

std::map<std::string, std::string> CSVReader::ReadByAlias(std::string_view file, std::string_view header) {
    // Every scene load asks again for the same columns (the texts in the chosen language, the
    // tuning): the last parse of a column stands while the table's text is the same to the byte,
    // so an edited table is still read afresh, and a faulty one still throws at each read.
    struct Parsed {
        std::string text;
        std::map<std::string, std::string> result;
    };
    static std::mutex mutex;
    static std::map<std::string, Parsed, std::less<>> parsed;
    constexpr std::size_t kMaxParsed = 64;  // tables times columns asked for: a few dozen
    // The text is loaded on every call because the comparison below needs it; a hit saves the
    // parsing, not the loading.
    std::string text = LoadTable(file);
    std::string key;
    key.reserve(file.size() + 1 + header.size());
    // The zero byte keeps the two names apart: without it, table "ab" with column "c" would share
    // a key with table "a" and column "bc".
    key.append(file).push_back('\0');
    key.append(header);
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The result is copied while the lock is held, since another thread could otherwise
        // replace the entry during the copy.
        if (auto it = parsed.find(key); it != parsed.end() && it->second.text == text) return it->second.result;
    }
    // Parsing runs without the lock, so two threads may parse the same column at once and the
    // later one's entry stands. If it throws, nothing is stored.
    std::map<std::string, std::string> result = ParseByAlias(file, text, header);
    std::lock_guard<std::mutex> lock(mutex);
    // A new key arriving at a full cache empties it entirely; a key already present is just
    // replaced.
    if (parsed.size() >= kMaxParsed && !parsed.contains(key)) parsed.clear();
    parsed.insert_or_assign(std::move(key), Parsed{std::move(text), result});
    return result;
}

std::vector<CSVReader::Row> CSVReader::ParseByHeader(std::string_view table, std::string_view text) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::vector<Row> rows;
    if (lines.empty()) return rows;
    std::vector<std::string_view> names = SplitFields(lines[0]);
    for (std::size_t j = 0; j < names.size(); ++j) {
        // The search covers the names before j, so reaching position j means no repeat. For
        // "a,b,a" the third name is found at index 0 and the message says fields 1 and 3.
        auto first = std::find(names.begin(), names.begin() + static_cast<std::ptrdiff_t>(j), names[j]);
        if (first != names.begin() + static_cast<std::ptrdiff_t>(j)) {
            throw DataError(std::string(table), 1, std::string(names[j]),
                            "column name occurs twice (fields " + std::to_string(first - names.begin() + 1) + " and " +
                                std::to_string(j + 1) + ")");
        }
    }
    // The subtraction cannot wrap around, because an empty list of lines has already returned.
    rows.reserve(lines.size() - 1);
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::vector<std::string_view> fields = SplitFields(lines[r]);
        if (fields.size() > names.size()) {
            throw DataError(std::string(table), r + 1, "",
                            Fields(fields.size()) + ", but the header has " + std::to_string(names.size()) +
                                " columns (first extra field " + Quoted(fields[names.size()]) +
                                "; a comma inside a value?)");
        }
        Row row;
        // A row shorter than the header is accepted, and its missing columns have no entry at all
        // rather than an empty one. A blank line therefore gives a row with an empty value under
        // the first column.
        for (std::size_t j = 0; j < fields.size(); ++j) row.emplace(names[j], fields[j]);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::map<std::string, std::string> CSVReader::ParseByAlias(std::string_view table, std::string_view text,
                                                           std::string_view header) {
    std::vector<std::string_view> lines = SplitLines(text);
    std::map<std::string, std::string> result;
    if (lines.empty()) return result;
    std::vector<std::string_view> names = SplitFields(lines[0]);
    // Position 0 when no column matches; the last of equal names counts.
    std::size_t keyColumn = 0;
    std::size_t valueColumn = 0;
    bool valueFound = false;
    for (std::size_t j = 0; j < names.size(); ++j) {
        // A table without an alias column is keyed by its first column, with no warning for that.
        if (names[j] == ALIAS_COLUMN) keyColumn = j;
        if (names[j] == header) valueColumn = j, valueFound = true;
    }
    if (!valueFound) {
        WarnOnce(table, 1, header,
                 "no such column; the first column " + Quoted(names[0]) + " is read instead, so its values show");
    }
    // The keys are views into the text, which outlives this map; the values are row numbers for
    // the message about a repeated alias.
    std::map<std::string_view, std::size_t> firstRowOf;
    for (std::size_t r = 1; r < lines.size(); ++r) {
        std::vector<std::string_view> fields = SplitFields(lines[r]);
        // Under the header "alias,en,fr" the row "hi,Hello, you,Salut" has four fields, and asking
        // for "fr" gives " you".
        if (fields.size() > names.size()) {
            // A comma inside a value: the fields after it have moved one column to the right.
            WarnOnce(
                table, r + 1, names[std::min(valueColumn, names.size() - 1)],
                Fields(fields.size()) + ", but the header has " + std::to_string(names.size()) +
                    " columns; the values after the extra comma are read one column off (a comma inside a value?)");
        }
        // Both columns must be reachable, and the key column is named first if both are out of
        // reach. With the key in field 1 and the value in field 3, a row of two fields throws for
        // field 3, and so does a blank line.
        if (fields.size() <= std::max(keyColumn, valueColumn)) {
            std::size_t missing = fields.size() <= keyColumn ? keyColumn : valueColumn;
            throw DataError(std::string(table), r + 1, std::string(names[missing]),
                            Fields(fields.size()) + ", too few to reach field " + std::to_string(missing + 1));
        }
        std::string_view alias = fields[keyColumn];
        auto [first, isNew] = firstRowOf.emplace(alias, r + 1);
        // Without this check the emplace below would keep the first value and silently drop the
        // second.
        if (!isNew) {
            throw DataError(
                std::string(table), r + 1, std::string(names[keyColumn]),
                "alias " + Quoted(alias) + " occurs twice (first in row " + std::to_string(first->second) + ")");
        }
        result.emplace(alias, fields[valueColumn]);
    }
    return result;
}

}  // namespace swerve
