// IUrlOpener: opens an address outside the game (the store page) with the platform's URL opener:
// the browser or the store app. The window build registers one; headless runs have none, and the
// request is then dropped with a log line.
//
// The application registers one opener for the process with SetActive and clears it before the
// opener goes away; tests do the same around each case.
#pragma once

#include <string>

namespace swerve {

class IUrlOpener {
public:
    virtual ~IUrlOpener() = default;

    // Hands the address to the platform and returns at once; false when the platform refused it.
    virtual bool OpenURL(const std::string& url) = 0;

    // The process-wide opener, or nullptr. Not owned.
    static IUrlOpener* Active();
    static void SetActive(IUrlOpener* opener);
};

}  // namespace swerve
