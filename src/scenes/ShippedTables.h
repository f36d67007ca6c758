// The check of every table that ships in resources/Data, made once before the first screen: a
// bad table is a fault of the release, so the game stops with the place to fix rather than going
// on with a half-built screen.
#pragma once

#include <stdexcept>

namespace swerve {

class Resources;

// A shipped table failed its check; the message names the file, the row and the column.
class BadTableError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks each shipped table through the current engine's resources, with the same rules
// as the code that uses it; throws the DataError of the first fault found.
void CheckShippedTables();

// The same on `resources`, read through an engine of its own so that nothing the check reads stays
// behind for the run; the first fault is a BadTableError that starts with the table's file.
void CheckShippedTables(const Resources& resources);

}  // namespace swerve
