#include "protocol/WireCodec.h"

#include <cassert>
#include <cmath>
#include <cstring>

namespace swerve::net {

ArgType TypeOf(const NetValue& value) { return static_cast<ArgType>(value.index() + 1); }

const char* ArgTypeName(ArgType type) {
    switch (type) {
        case ArgType::I32: return "i32";
        case ArgType::I64: return "i64";
        case ArgType::F64: return "f64";
        case ArgType::Bool: return "bool";
        case ArgType::Vec3: return "vec3";
        case ArgType::String: return "string";
    }
    return "?";
}

bool IsFinite(const NetValue& value) {
    if (auto* d = std::get_if<double>(&value)) return std::isfinite(*d);
    if (auto* v = std::get_if<Vec3>(&value)) return std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z);
    return true;
}

bool AllFinite(const NetArgs& args) {
    for (const auto& a : args) {
        if (!IsFinite(a)) return false;
    }
    return true;
}

// ---- writer ---------------------------------------------------------------------------------
void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::I64(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

void ByteWriter::F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::F64(double v) {
    int64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    I64(bits);
}

void ByteWriter::Varint(uint32_t v) {
    while (v >= 0x80) {
        out_.push_back(static_cast<uint8_t>(v | 0x80));
        v >>= 7;
    }
    out_.push_back(static_cast<uint8_t>(v));
}

void ByteWriter::String(std::string_view s) {
    assert(s.size() <= kMaxStringBytes);
    Varint(static_cast<uint32_t>(s.size()));
    out_.insert(out_.end(), s.begin(), s.end());
}

void ByteWriter::Value(const NetValue& v) {
    U8(static_cast<uint8_t>(TypeOf(v)));
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, int32_t>) I32(x);
            else if constexpr (std::is_same_v<T, int64_t>) I64(x);
            else if constexpr (std::is_same_v<T, double>) F64(x);
            else if constexpr (std::is_same_v<T, bool>) U8(x ? 1 : 0);
            else if constexpr (std::is_same_v<T, Vec3>) {
                F32(x.x);
                F32(x.y);
                F32(x.z);
            } else String(x);
        },
        v);
}

void ByteWriter::Args(const NetArgs& args) {
    assert(args.size() <= kMaxArgs);
    U8(static_cast<uint8_t>(args.size()));
    for (const auto& a : args) Value(a);
}

// ---- reader ---------------------------------------------------------------------------------
bool ByteReader::Need(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8() {
    if (!Need(1)) return 0;
    return data_[pos_++];
}

uint32_t ByteReader::U32() {
    if (!Need(4)) return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

int64_t ByteReader::I64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return static_cast<int64_t>(v);
}

float ByteReader::F32() {
    const uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double ByteReader::F64() {
    const int64_t bits = I64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

uint32_t ByteReader::Varint() {
    uint32_t v = 0;
    for (size_t i = 0; i < kMaxVarintBytes; ++i) {
        const uint8_t b = U8();
        if (!ok_) return 0;
        // The fifth byte may carry only the top four bits of a 32-bit value.
        if (i == kMaxVarintBytes - 1 && b > 0x0F) break;
        v |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return v;
    }
    ok_ = false;
    return 0;
}

std::string ByteReader::String(size_t maxBytes) {
    const uint32_t n = Varint();
    if (!ok_ || n > maxBytes || !Need(n)) {
        ok_ = false;
        return {};
    }
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
}

bool ByteReader::Bool() {
    const uint8_t b = U8();
    if (b > 1) ok_ = false;
    return b == 1;
}

NetValue ByteReader::Value() {
    switch (U8()) {
        case static_cast<uint8_t>(ArgType::I32): return I32();
        case static_cast<uint8_t>(ArgType::I64): return I64();
        case static_cast<uint8_t>(ArgType::F64): return F64();
        case static_cast<uint8_t>(ArgType::Bool): return Bool();
        case static_cast<uint8_t>(ArgType::Vec3): {
            const float x = F32();
            const float y = F32();
            const float z = F32();
            return Vec3(x, y, z);
        }
        case static_cast<uint8_t>(ArgType::String): return String();
        default: ok_ = false; return int32_t{0};
    }
}

NetArgs ByteReader::Args() {
    const uint8_t n = U8();
    NetArgs args;
    if (!ok_ || n > kMaxArgs) {
        ok_ = false;
        return args;
    }
    args.reserve(n);
    for (uint8_t i = 0; i < n && ok_; ++i) args.push_back(Value());
    if (!ok_) args.clear();
    return args;
}

ByteReader ByteReader::Sub(size_t length) {
    if (!Need(length)) {
        ByteReader failed(nullptr, 0);
        failed.Fail();
        return failed;
    }
    ByteReader sub(data_ + pos_, length);
    pos_ += length;
    return sub;
}

}  // namespace swerve::net
