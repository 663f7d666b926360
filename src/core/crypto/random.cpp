/*
 * Fills the span from getrandom, repeating after short reads and EINTR until every byte is
 * written, and aborts on any other error.
 */
#include "core/crypto/random.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace stowage {

void fill_random(std::span<unsigned char> out) {
    std::size_t done = 0;
    while (done < out.size()) {
        const ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            std::fputs("secure random source failed\n", stderr);
            std::abort();
        }
    }
}

}  // namespace stowage
