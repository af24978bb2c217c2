// random.h -- the random words of a sealed message's header.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zcrypt {

void fold_random(std::uint32_t *words, int count, const unsigned char *bytes, std::size_t len);
void make_random(std::uint32_t *words, int count);

} // namespace zcrypt
