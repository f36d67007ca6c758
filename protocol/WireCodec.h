// WireCodec: the byte level of the room protocol, shared by swerve-server and the room client.
//
// Sections: limits / values / writer / reader.
//
// Everything is little-endian. Lengths and sequence numbers are unsigned LEB128 varints of at most
// five bytes. A reader never trusts a length: each one is checked against the bytes left and
// against the hard limit for its field before anything is read or allocated, and a failed read
// leaves the reader in a sticky error state (every later read returns zero), so a decoder checks
// ok() once at the end instead of after every field.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace swerve::net {

// ---- limits ---------------------------------------------------------------------------------
inline constexpr size_t kMaxPacketBytes = size_t{16} * 1024;  // one datagram's worth of messages
inline constexpr size_t kMaxMessageBytes = 1024;              // one message's body
inline constexpr size_t kMaxMessagesPerPacket = 256;
inline constexpr size_t kMaxStringBytes = 64;  // names, nicknames, templates
inline constexpr size_t kMaxArgs = 8;          // arguments of one call or stream tick
inline constexpr size_t kMaxVarintBytes = 5;

// ---- values ---------------------------------------------------------------------------------
// Any three-float vector of the programs on either side (the game's, a tool's) passes in and out
// of a Vec3 without a cast, so the protocol stays free of their math libraries.
template <class V>
concept FloatTriple = requires(const V& v) {
    { v.x } -> std::convertible_to<float>;
    { v.y } -> std::convertible_to<float>;
    { v.z } -> std::convertible_to<float>;
}
&&std::constructible_from<V, float, float, float>;

struct Vec3 {
    float x = 0, y = 0, z = 0;
    constexpr Vec3() = default;
    constexpr Vec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    template <FloatTriple V>
    requires(!std::same_as<V, Vec3>) constexpr Vec3(const V& v) : x(v.x), y(v.y), z(v.z) {}
    template <FloatTriple V>
    requires(!std::same_as<V, Vec3>) constexpr operator V() const { return V(x, y, z); }
    friend constexpr bool operator==(const Vec3&, const Vec3&) = default;
};

// The argument types of remote calls and state streams. The tag is the byte on the wire.
enum class ArgType : uint8_t { I32 = 1, I64 = 2, F64 = 3, Bool = 4, Vec3 = 5, String = 6 };

// Alternatives in ArgType order (index + 1 == tag).
using NetValue = std::variant<int32_t, int64_t, double, bool, Vec3, std::string>;
using NetArgs = std::vector<NetValue>;

ArgType TypeOf(const NetValue& value);
const char* ArgTypeName(ArgType type);
// False for NaN or an infinity anywhere in the value (f64 or any vec3 component).
bool IsFinite(const NetValue& value);
bool AllFinite(const NetArgs& args);

// ---- writer ---------------------------------------------------------------------------------
class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void U32(uint32_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void I64(int64_t v);
    void F32(float v);
    void F64(double v);
    void Varint(uint32_t v);
    // Longer strings are a programming error of the caller (the protocol layer checks first).
    void String(std::string_view s);
    void Value(const NetValue& v);   // tag + payload
    void Args(const NetArgs& args);  // count byte + values
    size_t size() const { return out_.size(); }
    std::vector<uint8_t>& bytes() { return out_; }

private:
    std::vector<uint8_t>& out_;
};

// ---- reader ---------------------------------------------------------------------------------
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t U8();
    uint32_t U32();
    int32_t I32() { return static_cast<int32_t>(U32()); }
    int64_t I64();
    float F32();
    double F64();
    uint32_t Varint();
    // Fails on a length above maxBytes.
    std::string String(size_t maxBytes = kMaxStringBytes);
    bool Bool();  // only 0 and 1 are booleans
    NetValue Value();
    NetArgs Args();
    // Reads `length` bytes as a sub-reader and skips them here.
    ByteReader Sub(size_t length);

    bool ok() const { return ok_; }
    void Fail() { ok_ = false; }
    size_t remaining() const { return ok_ ? size_ - pos_ : 0; }
    bool AtEnd() const { return ok_ && pos_ == size_; }

private:
    bool Need(size_t n);
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace swerve::net
