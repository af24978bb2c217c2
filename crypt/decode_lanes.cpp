// decode_lanes.cpp -- the other widths of deciphering a run of blocks, instantiated from the
// templates behind w_decode_run (crypt/decode_run.h), for measurements and tests only.

#include "crypt/decode_lanes.h"

#include "crypt/decode_run.h"

namespace zcrypt {

// decode_lanes_in_use -- the number of blocks that w_decode_run deciphers at once here.
int decode_lanes_in_use()
{
#if defined(ZCRYPT_AVX2)
    if (have_avx2) {
        return decode_lanes_wide;
    }
#endif
    return decode_lanes;
}

/*
 *----------------------------------------------------------------------
 * w_decode_lanes --
 *	As w_decode_run with another number of blocks at once: 1, 2, 4, 8 or 16 with scalar
 *	words, and, when wide is true and the processor has AVX2, 8, 16, 32 or 64 in vectors.
 * Results:
 *	false when that way of deciphering is not available (nothing is done).
 * Side effects:
 *	As w_decode_run.
 *----------------------------------------------------------------------
 */
bool w_decode_lanes(key_state &ks, std::uint32_t *words, std::size_t blocks, int lanes,
                    bool wide)
{
    if (wide) {
#if defined(ZCRYPT_AVX2)
        if (have_avx2) {
            switch (lanes) {
            case 8: decode_run_wide<1>(ks, words, blocks); return true;
            case 16: decode_run_wide<2>(ks, words, blocks); return true;
            case 32: decode_run_wide<4>(ks, words, blocks); return true;
            case 64: decode_run_wide<8>(ks, words, blocks); return true;
            default: break;
            }
        }
#endif
        return false;
    }
    switch (lanes) {
    case 1: decode_run<1>(ks, words, blocks); return true;
    case 2: decode_run<2>(ks, words, blocks); return true;
    case 4: decode_run<4>(ks, words, blocks); return true;
    case 8: decode_run<8>(ks, words, blocks); return true;
    case 16: decode_run<16>(ks, words, blocks); return true;
    default: return false;
    }
}

} // namespace zcrypt
