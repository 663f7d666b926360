#pragma once
// Key material that wipes itself: move-only, cleansed when dropped or moved from.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <openssl/crypto.h>

namespace stowage {

template <std::size_t N>
class SecretBytes {
public:
    SecretBytes() { bytes_.fill(0); }
    ~SecretBytes() { OPENSSL_cleanse(bytes_.data(), N); }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    SecretBytes(SecretBytes&& other) noexcept : bytes_(other.bytes_) { OPENSSL_cleanse(other.bytes_.data(), N); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            bytes_ = other.bytes_;
            OPENSSL_cleanse(other.bytes_.data(), N);
        }
        return *this;
    }

    // An explicit copy, for the rare place that must hand one out.
    SecretBytes clone() const {
        SecretBytes copy;
        copy.bytes_ = bytes_;
        return copy;
    }

    std::uint8_t* data() { return bytes_.data(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    static constexpr std::size_t size() { return N; }
    std::span<const std::uint8_t, N> view() const { return std::span<const std::uint8_t, N>(bytes_); }

private:
    std::array<std::uint8_t, N> bytes_;
};

using DataKey = SecretBytes<32>;
using KeyEncryptionKey = SecretBytes<32>;

// Wipes every byte a string owns, its spare capacity included, and empties it:
// for buffers that may have held a password in passing.
inline void cleanse_string(std::string& s) {
    s.resize(s.capacity());
    OPENSSL_cleanse(s.data(), s.size());
    s.clear();
}

// A string buffer for secret text (passwords, encoded keys) that is wiped when dropped.
class SecretString {
public:
    SecretString() = default;
    explicit SecretString(std::string s) : s_(std::move(s)) {}
    ~SecretString() { wipe(); }
    SecretString(const SecretString&) = delete;
    SecretString& operator=(const SecretString&) = delete;
    SecretString(SecretString&& o) noexcept : s_(std::move(o.s_)) { o.wipe(); }
    SecretString& operator=(SecretString&& o) noexcept {
        if (this != &o) { wipe(); s_ = std::move(o.s_); o.wipe(); }
        return *this;
    }
    std::string& str() { return s_; }
    const std::string& str() const { return s_; }

private:
    void wipe() {
        if (!s_.empty()) OPENSSL_cleanse(s_.data(), s_.size());
        s_.clear();
    }
    std::string s_;
};

}  // namespace stowage
