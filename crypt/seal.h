// seal.h -- the sealed-message format: header, padded body, one chain of cipher blocks.
#pragma once

#include "cipher.h"

#include <tcl.h>

#include <cstddef>
#include <cstdint>

namespace zcrypt {

// Words of a header and random words among them.
inline constexpr int head_words = 12;
inline constexpr int random_words = 8;

// The state of one sealing or unsealing: the key and its chain, the host's byte order and
// the filler source of the pad.
struct crypt_ctx {
    key_state key;
    int little_endian = 0;      // 1 when endian_field[i] == i for every offset
    int endian_field[4] = {};   // significance of the byte at each memory offset of a word
    unsigned char Tail[8] = {}; // plain header words 6 and 7, least significant byte first
};

void record_byte_order(crypt_ctx &ctx);
// Which way swab_words reorders.
enum class swab { to_host, to_stream };

void swab_words(const crypt_ctx &ctx, std::uint32_t *words, std::size_t count, swab direction);
void large_pages(void *buffer, std::size_t bytes);
void head_sum(const std::uint32_t w[random_words], std::uint32_t &Y, std::uint32_t &X);
void make_head(crypt_ctx &ctx, unsigned char head[4 * head_words],
               const std::uint32_t random[random_words]);
int check_head(crypt_ctx &ctx, const unsigned char **pos, int *len);

int seal_with(Tcl_Interp *interp, const char *key, int rounds, const char *text,
              const std::uint32_t random[random_words]);
int Crypt(Tcl_Interp *interp, const char *key, int seal, int rounds, const char *data);

} // namespace zcrypt
