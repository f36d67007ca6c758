/*
 * Every effect kind has two rings, idle and shown, and a copy moves between them as it is taken
 * and returned. Take switches a copy on, which starts the timer in CFX; when that ends, the timer
 * calls the Remove method of its kind, and Return puts the copy back. Ring membership, not the
 * object's active flag, decides whether a return counts.
 */
#include "fx/ObjPooler.h"

#include <cassert>

#include "platform/core/Log.h"

namespace swerve {

// ---- Ring ----------------------------------------------------------------------------------

void ObjPooler::Ring::PushBack(CFX* cfx) {
    // Each kind has POOL_SIZE copies, each in exactly one of its two rings.
    assert(count_ < POOL_SIZE && "a pool ring overflowed: a copy was queued twice");
    // Where asserts are compiled out, a full ring ignores the push instead of overwriting its
    // oldest entry.
    if (count_ == POOL_SIZE) return;
    // Wraps round the array: with head_ 8 and count_ 5 the new entry lands in slot 3.
    items_[std::size_t((head_ + count_) % POOL_SIZE)] = Ref<CFX>(cfx);
    ++count_;
}

CFX* ObjPooler::Ring::PopFront() {
    while (count_ > 0) {
        CFX* cfx = items_[std::size_t(head_)].Get();
        items_[std::size_t(head_)] = Ref<CFX>();
        head_ = (head_ + 1) % POOL_SIZE;
        --count_;
        // An entry whose copy has been destroyed reads as null; it is dropped and the next one
        // tried.
        if (cfx) return cfx;
    }
    return nullptr;
}

bool ObjPooler::Ring::Erase(const CFX* cfx) {
    for (int i = 0; i < count_; ++i) {
        if (items_[std::size_t((head_ + i) % POOL_SIZE)].Get() != cfx) continue;
        // Close the gap, keeping the order of the rest.
        for (int j = i; j + 1 < count_; ++j) {
            // Erasing B from A, B, C, D shifts C and D forward one place; the last slot is then
            // cleared.
            items_[std::size_t((head_ + j) % POOL_SIZE)] = items_[std::size_t((head_ + j + 1) % POOL_SIZE)];
        }
        items_[std::size_t((head_ + count_ - 1) % POOL_SIZE)] = Ref<CFX>();
        --count_;
        return true;
    }
    return false;
}

// ---- the pool ------------------------------------------------------------------------------

void ObjPooler::Start() {
    Fill(hitRacketCfx, CFXType::Racket, hitRacketCfxQueue);
    Fill(hitWallCfx, CFXType::Wall, hitWallCfxQueue);
}

void ObjPooler::Fill(const Ref<CFX>& templ, CFXType type, Ring& queue) {
    CFX* original = templ.Get();
    if (!original) {
        Log::Line(LogLevel::Warning, "ObjPooler \"", object().name(), "\": no ",
                  type == CFXType::Racket ? "racket" : "wall", "-hit template; those hits show no effect");
        return;
    }
    for (int i = 0; i < POOL_SIZE; ++i) {
        Object& copy = engine().Instantiate(original->object(), &object());
        CFX* cfx = copy.GetComponent<CFX>();
        cfx->SetCfxType(type);
        // The timer returns the copy through this reference, so it must be set before the copy is
        // first shown.
        cfx->objPooler = this;
        // A copy that starts on would run its return timer and join the queue a second time.
        copy.SetActive(false);
        queue.PushBack(cfx);
    }
}

CFX* ObjPooler::Take(Ring& queue, Ring& shown, Vector3 posit) {
    CFX* cfx = queue.PopFront();
    if (!cfx) {
        // The front of the shown ring is the copy shown longest ago; pushing it again below makes
        // it the newest.
        cfx = shown.PopFront();
        if (!cfx) return nullptr;
        cfx->object().SetActive(false);  // ends its old timer; switching on starts a new one
    }
    shown.PushBack(cfx);
    cfx->object().SetActive(true);
    cfx->object().SetPosition(posit);
    return cfx;
}

void ObjPooler::Return(Ring& queue, Ring& shown, CFX* cfx) {
    // Erase doubles as the check that the copy is on show, so it has to come before the copy is
    // switched off and queued.
    if (!cfx || !shown.Erase(cfx)) return;
    cfx->object().SetActive(false);
    queue.PushBack(cfx);
}

CFX* ObjPooler::GetHitRacketCFX(Vector3 posit) { return Take(hitRacketCfxQueue, hitRacketCfxShown, posit); }

CFX* ObjPooler::GetHitWallCFX(Vector3 posit) { return Take(hitWallCfxQueue, hitWallCfxShown, posit); }

void ObjPooler::RemoveHitRacketCFX(CFX* cfx) { Return(hitRacketCfxQueue, hitRacketCfxShown, cfx); }

void ObjPooler::RemoveHitWallCFX(CFX* cfx) { Return(hitWallCfxQueue, hitWallCfxShown, cfx); }

// Counts queue entries, including any whose copy has been destroyed but not yet popped.
int ObjPooler::IdleCount(CFXType type) const {
    return type == CFXType::Racket ? hitRacketCfxQueue.Count() : hitWallCfxQueue.Count();
}

}  // namespace swerve
