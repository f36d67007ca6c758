#include "platform/device/IShare.h"

namespace swerve {
namespace {
IShare* activeShare = nullptr;
}  // namespace

IShare* IShare::Active() { return activeShare; }

void IShare::SetActive(IShare* share) { activeShare = share; }

}  // namespace swerve
