// The game's store page: where the review prompt leads and the link that sharing sends. It is a
// setting of the build (SWERVE_STORE_URL); the default is the page of this build's listing.
#pragma once

#ifndef SWERVE_STORE_URL
#define SWERVE_STORE_URL "https://play.google.com/store/apps/details?id=io.swerve.game"
#endif

namespace swerve {

inline constexpr const char* STORE_PAGE_URL = SWERVE_STORE_URL;

}  // namespace swerve
