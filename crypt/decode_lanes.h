// decode_lanes.h -- deciphering a run of blocks with any of the widths that w_decode_run
// chooses from, for the measurements that chose them (bench/crypt_bare.cpp) and the tests that
// compare them with the serial deciphering (tests/crypt/cipher_test.cpp).  Not part of zavi:
// only those programs link it (zavi_crypt_lanes).
#pragma once

#include "crypt/cipher.h"

#include <cstddef>
#include <cstdint>

namespace zcrypt {

int decode_lanes_in_use();
bool w_decode_lanes(key_state &ks, std::uint32_t *words, std::size_t blocks, int lanes,
                    bool wide);

} // namespace zcrypt
