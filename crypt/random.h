// random.h -- the random words of a sealed message's header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcrypt {

// The fold's state between pieces of the byte string: the accumulator and the number of
// items folded so far.
struct fold_state {
    std::uint32_t v = 0;
    std::size_t k = 0;
};

void fold_random(fold_state &state, std::uint32_t *words, int count, const unsigned char *bytes,
                 std::size_t len);
void make_random(std::uint32_t *words, int count);

} // namespace zcrypt
