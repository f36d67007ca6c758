// ObjPooler: the match screen's hit effects. On its first frame it makes POOL_SIZE copies of each
// effect template (children of its own object, switched off) and from then on hands them out in
// turn; a copy goes back to the back of its queue when its return timer ends (see CFX), so the
// least recently used idle copy is the next one shown. Nothing is created per hit: showing an
// effect switches an existing object on and moves it.
//
// When every copy of a kind is on show, a request takes the copy that has been on show longest and
// moves it to the new hit, restarting it: the newest hit always shows, and what disappears is an
// effect that had nearly run its course.
//
// Requests come from the ball's contact handler inside the physics step; the return timers run
// on real time between frames. Main thread only.
#pragma once

#include <array>

#include "fx/CFX.h"
#include "fx/CFXType.h"
#include "platform/core/Engine.h"
#include "platform/math/Vector3.h"

namespace swerve {

class ObjPooler : public ComponentT<ObjPooler> {
public:
    static constexpr int POOL_SIZE = 10;  // copies per kind

    // Templates of the two effects (editor values). They should be inactive, so that making the
    // copies runs nothing; a copy that comes out switched on is switched off at once, since its
    // return timer would otherwise put it into its queue a second time.
    Ref<CFX> hitRacketCfx;
    Ref<CFX> hitWallCfx;

    ObjPooler() = default;
    // A copy of the pool gets the templates, not the other pool's copies: it fills its own.
    ObjPooler(const ObjPooler& other)
        : ComponentT(other), hitRacketCfx(other.hitRacketCfx), hitWallCfx(other.hitWallCfx) {}

    // Shows an effect of that kind at posit (world position) and returns its copy; nullptr only
    // before the pool has filled (its first frame) or when the kind's template is missing.
    CFX* GetHitRacketCFX(Vector3 posit);
    CFX* GetHitWallCFX(Vector3 posit);
    // Switches the copy off and puts it at the back of its queue. A copy that is not on show (or
    // belongs to the other kind) is left alone, so a late second return cannot queue it twice.
    void RemoveHitRacketCFX(CFX* cfx);
    void RemoveHitWallCFX(CFX* cfx);

    // Copies of the kind waiting in the queue.
    int IdleCount(CFXType type) const;

    void Start() override;
    void RemapReferences(const CloneMap& map) override {
        hitRacketCfx.Remap(map);
        hitWallCfx.Remap(map);
    }

private:
    // A first-in first-out queue of fixed capacity, so that handing out and returning copies
    // never touches the heap (a deque would allocate as it wraps).
    class Ring {
    public:
        void PushBack(CFX* cfx);
        CFX* PopFront();  // skips copies that no longer exist; nullptr when empty
        bool Erase(const CFX* cfx);
        int Count() const { return count_; }

    private:
        std::array<Ref<CFX>, POOL_SIZE> items_{};
        int head_ = 0;
        int count_ = 0;
    };

    void Fill(const Ref<CFX>& templ, CFXType type, Ring& queue);
    static CFX* Take(Ring& queue, Ring& shown, Vector3 posit);
    static void Return(Ring& queue, Ring& shown, CFX* cfx);

    Ring hitRacketCfxQueue;  // idle, in return order
    Ring hitWallCfxQueue;
    Ring hitRacketCfxShown;  // on show, in the order they were shown
    Ring hitWallCfxShown;
};

}  // namespace swerve
