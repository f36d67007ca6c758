#include "platform/device/IUrlOpener.h"

namespace swerve {
namespace {
IUrlOpener* activeOpener = nullptr;
}  // namespace

IUrlOpener* IUrlOpener::Active() { return activeOpener; }

void IUrlOpener::SetActive(IUrlOpener* opener) { activeOpener = opener; }

}  // namespace swerve
