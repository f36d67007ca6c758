// CSVReader: reads the game's shipped tables, plain comma-separated text in resources/Data.
//
// Format, for every table of the game:
// - lines end at LF, CRLF or a lone CR; a terminator at the very end adds no line, an empty line
//   elsewhere is a line with no characters;
// - a comma always ends a field: no quoting, no escaping, no trimming (spaces and quote characters
//   are part of the value);
// - line 1 is the header of column names, every further line a data row; all values are strings;
// - a UTF-8 byte order mark at the start of the text is dropped, so that a table saved by a
//   spreadsheet program still has its first column named "alias" rather than "\xEF\xBB\xBFalias".
//
// A fault in a table throws DataError naming the table, the 1-based line ("row") and, where one is
// at fault, the column; the operation that wanted the table stops. Each call reads the whole
// table; ReadByAlias splits it again only when its text differs from the last time that column was
// asked for. Still, read a table once when the component starts and keep the result.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace swerve {

class CSVReader {
public:
    // Column name to value. An ordered map: results iterate the same way on every platform, which
    // keeps anything derived from them (logs, hashes of a match's state) reproducible; tables are
    // small and read once, so lookup speed does not matter.
    using Row = std::map<std::string, std::string>;

    // Every data row in file order, each mapping the header's column j to the row's field j, for
    // the fields the row has (a short row lacks the last columns). Empty text: no rows.
    // DataError: resource missing, a column name twice, a row with more fields than the header.
    static std::vector<Row> ReadByHeader(std::string_view file);

    // For every data row, its field in the "alias" column mapped to its field in the column named
    // header. Names match exactly; when a name occurs twice the last occurrence counts; when none
    // matches, the first column is used. Empty text: an empty map. Two things these rules read
    // without an error but that are most likely mistakes are logged once per run as warnings
    // naming table, row and column: a column that is not there, and a row with more fields than
    // the header (its values after the extra comma sit one column off).
    // DataError: resource missing, a row too short for either column, an alias twice.
    static std::map<std::string, std::string> ReadByAlias(std::string_view file, std::string_view header);

    // The same on text already loaded; table names the table in errors. The Read* forms load the
    // resource "Data\" + file through Resources::Active() and call these.
    static std::vector<Row> ParseByHeader(std::string_view table, std::string_view text);
    static std::map<std::string, std::string> ParseByAlias(std::string_view table, std::string_view text,
                                                           std::string_view header);

    // The column names of line 1, in order. Empty text: none.
    static std::vector<std::string> ParseHeader(std::string_view text);
    // The table's whole text, the resource "Data\" + file. DataError when it is missing.
    static std::string LoadText(std::string_view file);
};

}  // namespace swerve
