/*
 * Keeps a picture's name, path and size in one shared immutable record; without a record the
 * accessors give empty strings.
 */
#include "platform/ui/Sprite.h"

#include <utility>

namespace swerve {

namespace {
// The accessors return references, so the fallback string has to outlive the call.
const std::string& EmptyString() {
    static const std::string empty;
    return empty;
}
}  // namespace

Sprite::Sprite(std::string name, std::string path, int width, int height)
    : data_(std::make_shared<const Data>(Data{std::move(name), std::move(path), width, height})) {}

const std::string& Sprite::name() const { return data_ ? data_->name : EmptyString(); }
const std::string& Sprite::path() const { return data_ ? data_->path : EmptyString(); }

bool operator==(const Sprite& a, const Sprite& b) {
    // Also true for two empty sprites. Size plays no part in equality.
    if (a.data_ == b.data_) return true;
    if (!a.data_ || !b.data_) return false;
    return a.data_->path == b.data_->path && a.data_->name == b.data_->name;
}

}  // namespace swerve
