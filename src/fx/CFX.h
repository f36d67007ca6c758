// CFX: one pooled hit effect. Its object shows the effect while it is switched on (the particle
// systems on it play when it is switched on and fit within SHOW_SECONDS). Each time it is switched
// on it starts its return timer, which hands it back to its pool after SHOW_SECONDS of real time,
// so an effect shown during the frozen pause after a point still goes back on time.
#pragma once

#include "fx/CFXType.h"
#include "platform/core/Engine.h"

namespace swerve {

class ObjPooler;

class CFX : public ComponentT<CFX> {
public:
    static constexpr double SHOW_SECONDS = 1.0;  // real time

    // Which pool the copy belongs to, and that pool; both set by the pool when it makes the copy.
    CFXType CfxType() const { return cfxType; }
    void SetCfxType(CFXType type) { cfxType = type; }
    Ref<ObjPooler> objPooler;

    void OnEnable() override;
    void RemapReferences(const CloneMap& map) override { objPooler.Remap(map); }

private:
    Sequence AutoDestroy();

    CFXType cfxType = CFXType::Wall;
};

}  // namespace swerve
