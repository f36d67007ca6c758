// The check of every table that ships in resources/Data, made once before the first screen: a
// bad table is a fault of the release, so the game stops with the place to fix rather than going
// on with a half-built screen.
#pragma once

namespace swerve {

// Reads and checks each shipped table through the active resources, with the same rules as the
// code that uses it; throws the DataError of the first fault found.
void CheckShippedTables();

}  // namespace swerve
