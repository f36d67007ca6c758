#include "platform/sdl/KeepDriversMapped.h"

#if defined(__SANITIZE_ADDRESS__)
#define SWERVE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SWERVE_SANITIZED 1
#endif
#endif

#if defined(SWERVE_SANITIZED) && defined(__linux__)
#include <dlfcn.h>
#include <link.h>
#endif

namespace swerve {

void KeepDriversMapped() {
#if defined(SWERVE_SANITIZED) && defined(__linux__)
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            // NOLOAD takes a library already loaded without loading anything; NODELETE then keeps
            // it through every later dlclose. The handle is never closed on purpose.
            if (info->dlpi_name && info->dlpi_name[0] != '\0') {
                (void)dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            }
            return 0;
        },
        nullptr);
#endif
}

}  // namespace swerve
