/*
 * Reads lines from a descriptor into one buffer that is wiped as it goes. Each next call first
 * drops and zeroes the bytes the previous view covered, then scans for a newline. Until one
 * appears or input ends, it grows the buffer by copy-and-wipe and reads into its spare capacity.
 */
#include "tools/driver/line_reader.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "core/crypto/secret.hpp"

namespace stowage::driver {

LineReader::~LineReader() { cleanse_string(buffer_); }

void LineReader::drop_consumed() {
    if (consumed_ == 0) return;
    const std::size_t rest = buffer_.size() - consumed_;
    std::memmove(buffer_.data(), buffer_.data() + consumed_, rest);
    // After the memmove, the vacated tail still holds the moved bytes, so it is zeroed before
    // resize hides it.
    OPENSSL_cleanse(buffer_.data() + rest, consumed_);
    buffer_.resize(rest);
    consumed_ = 0;
}

bool LineReader::next(std::string_view& line) {
    drop_consumed();
    for (;;) {
        if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
            line = std::string_view(buffer_).substr(0, nl);
            consumed_ = nl + 1;
            return true;
        }
        if (eof_) {
            if (buffer_.empty()) return false;
            line = buffer_;
            consumed_ = buffer_.size();
            return true;
        }
        // Grown in place by hand: a reallocation would leave the old bytes behind unwiped.
        if (buffer_.capacity() - buffer_.size() < 4096) {
            std::string bigger;
            bigger.reserve(buffer_.capacity() * 2 + 65536);
            bigger = buffer_;
            cleanse_string(buffer_);
            buffer_.swap(bigger);
        }
        const std::size_t at = buffer_.size();
        ssize_t got = 0;
        // read fills the capacity past the current size; a failed or empty read returns at, so
        // nothing is appended.
        buffer_.resize_and_overwrite(buffer_.capacity(), [&](char* p, std::size_t n) {
            got = ::read(fd_, p + at, n - at);
            return at + static_cast<std::size_t>(got > 0 ? got : 0);
        });
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) eof_ = true;
    }
}

}  // namespace stowage::driver
