// seal.cpp -- sealing a text into a sealed message and unsealing it again.
//
// A sealed message is a 48-byte header (8 random words, the marker words 2 and 0, and two
// checksum words over the random ones) and, for a text that is not empty, the text with a
// pad of 1 to 8 bytes whose last byte is the pad's length.  All of it is enciphered as one
// chain of 8-byte blocks, every word stored least significant byte first, and travels as
// armor text.

#include "seal.h"

#include "armor.h"
#include "random.h"
#include "utf.h"

#include "boundary.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace zcrypt {

namespace {

// The working buffers: chunks of 768 blocks.  That is whole groups of the blocks that the
// decipherer takes at once and of the 3 bytes of an armor group, so that each chunk of
// unsealing is decoded on its own, and whole steps of 3 blocks for sealing.
constexpr std::size_t seal_chunk = 6144;
constexpr std::size_t unseal_chunk = 6144;
static_assert(unseal_chunk % (8 * decode_lanes_wide) == 0 && unseal_chunk % 3 == 0);
static_assert(seal_chunk % 24 == 0);
constexpr std::size_t head_bytes = 4 * head_words;

// A working buffer of words, wiped when it ends: it holds plain text.
template <std::size_t Bytes> struct wiped_buffer {
    std::array<std::uint32_t, Bytes / 4> words;

    wiped_buffer() = default;
    ~wiped_buffer() { wipe(words.data(), sizeof words); }
    wiped_buffer(const wiped_buffer &) = delete;
    wiped_buffer &operator=(const wiped_buffer &) = delete;

    std::uint32_t *data() { return words.data(); }
    unsigned char *bytes() { return reinterpret_cast<unsigned char *>(words.data()); }
};

const char mismatch[] = "Key does not match.";
const char boundary[] = "crypt: block boundary lost";
const char no_key_table[] = "can't allocate memory for key array";

// bad_armor -- fails an unsealing whose text is not sound armor text.
int bad_armor(Tcl_Interp *interp)
{
    return zavi::fail(interp, "dearmor failure", "CRYPT", "ARMOR");
}

/*
 *----------------------------------------------------------------------
 * run_blocks --
 *	Runs one direction of the cipher (w_encode_run or w_decode_run) over the first
 *	`words` words (whole blocks) of a buffer of stream-order words, in place and in order.
 * Results:
 *	None.
 * Side effects:
 *	Overwrite the buffer and advance the chain.
 *----------------------------------------------------------------------
 */
template <void (*run)(key_state &, std::uint32_t *, std::size_t)>
void run_blocks(crypt_ctx &ctx, std::uint32_t *buf, std::size_t words)
{
    if (!ctx.little_endian) {
        swab_words(ctx, buf, words, swab::to_host);
    }
    run(ctx.key, buf, words / 2);
    if (!ctx.little_endian) {
        swab_words(ctx, buf, words, swab::to_stream);
    }
}

// failed_unless_armor -- fails with message, or "dearmor failure" when the rest is not armor.
int failed_unless_armor(Tcl_Interp *interp, armor_reader &r, const char *message,
                        const char *code)
{
    if (!rest_is_sound(r)) {
        return bad_armor(interp);
    }
    return zavi::fail(interp, message, "CRYPT", code);
}

/*
 *----------------------------------------------------------------------
 * unseal --
 *	Unseals a sealed text: refuses one shorter than a header before the key is made,
 *	checks the header under the key, then decodes the body's armor
 *	chunk by chunk into the working buffer, deciphers each chunk while it is still in
 *	cache and moves it to its place in the result, and cuts off the pad.  Each chunk's
 *	text is checked while it is at hand for being a proper Tcl string; one that is not is
 *	read by the utf-8 decoder.  Bad armor text anywhere is reported as such, whatever
 *	else is wrong.
 * Results:
 *	TCL_OK with the text as the result, or TCL_ERROR with "dearmor failure" (CRYPT ARMOR,
 *	or CRYPT MEMORY when the buffer cannot be had), "can't allocate memory for key array"
 *	(CRYPT MEMORY), "Key does not match." (CRYPT KEY) or "crypt: block boundary lost"
 *	(CRYPT FORMAT).
 * Side effects:
 *	Sets the interpreter result.  The buffer of the deciphered text is wiped before it
 *	is released, on every path where it does not become the result.
 *----------------------------------------------------------------------
 */
int unseal(Tcl_Interp *interp, const char *key, int rounds, const char *sealed)
{
    crypt_ctx ctx;
    record_byte_order(ctx);
    const std::size_t chars = std::strlen(sealed);
    // The result's buffer, with room for the whole message, is only attempted, so that one
    // that cannot be had fails like bad armor text rather than ending the process.
    // It holds the deciphered text, so it is wiped on every way out but the one where it
    // becomes the result.
    const plain_obj out(dearmor_room(chars));
    if (!out.ok()) {
        return zavi::fail(interp, "dearmor failure", "CRYPT", "MEMORY");
    }
    armor_reader in;
    if (!open_armor(in, sealed, chars)) {
        return bad_armor(interp);
    }
    // A text shorter than a header can never unseal: refused before the key's table, which
    // can take seconds and gigabytes, is made.
    if (in.total < head_bytes) {
        return failed_unless_armor(interp, in, mismatch, "KEY");
    }
    if (!make_key(ctx.key, key, rounds, std::strlen(key))) {
        return failed_unless_armor(interp, in, no_key_table, "MEMORY");
    }

    unsigned char head[head_bytes];
    if (!read_armor(in, head, head_bytes)) {
        return bad_armor(interp);
    }
    const unsigned char *pos = head;
    int len = static_cast<int>(head_bytes);
    if (!check_head(ctx, &pos, &len)) {
        return failed_unless_armor(interp, in, mismatch, "KEY");
    }
    const std::size_t body = in.total - head_bytes;
    if (body % 8 != 0) {
        return failed_unless_armor(interp, in, boundary, "FORMAT");
    }

    unsigned char *message = out.bytes();
    large_pages(message, body);
    wiped_buffer<unseal_chunk> buf;
    std::size_t keep = 0;
    utf_scan scan;
    for (std::size_t off = 0; off < body; off += unseal_chunk) {
        const std::size_t k = std::min(unseal_chunk, body - off);
        if (!read_armor(in, buf.bytes(), k)) {
            return bad_armor(interp);
        }
        run_blocks<w_decode_run>(ctx, buf.data(), k / 4);
        std::size_t text = k;
        if (off + k == body) {
            // The last chunk holds at least the last block, so a count of 1 to 8 stays
            // inside it.
            const unsigned count = buf.bytes()[k - 1];
            if (count < 1 || count > 8) {
                return zavi::fail(interp, mismatch, "CRYPT", "KEY");
            }
            text = k - count;
            keep = off + text;
        }
        utf_feed(scan, buf.bytes(), text);
        std::memcpy(message + off, buf.bytes(), k);
    }
    if (utf_fixed(scan)) {
        Tcl_SetObjLength(out.get(), static_cast<int>(keep));
        Tcl_SetObjResult(interp, out.get());
    } else {
        // The decoder looks at the bytes after a lead byte of four even past the end it is
        // given; a zero byte there, in place of the pad, ends its look as at a string's end.
        message[keep] = '\0';
        utf_decoded_result(interp, message, keep);
    }
    return TCL_OK;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * record_byte_order --
 *	Records how the host lays out a word: the significance of the byte at each memory
 *	offset, and whether that is least significant first.
 * Results:
 *	None.
 * Side effects:
 *	Sets ctx.endian_field and ctx.little_endian.
 *----------------------------------------------------------------------
 */
void record_byte_order(crypt_ctx &ctx)
{
    std::uint32_t w = 0;
    for (std::uint32_t k = 4; k-- > 0;) {
        w = (w << 8) + k;
    }
    unsigned char bytes[4];
    std::memcpy(bytes, &w, sizeof w);
    ctx.little_endian = 1;
    for (int i = 0; i < 4; ++i) {
        ctx.endian_field[i] = bytes[i];
        if (bytes[i] != i) {
            ctx.little_endian = 0;
        }
    }
}

/*
 *----------------------------------------------------------------------
 * swab_words --
 *	Reorders count words in place between stream order (least significant byte first) and
 *	host order.  Stream byte i belongs at host offset endian_field[i].  swab::to_host goes
 *	from stream to host, swab::to_stream from host to stream.
 * Results:
 *	None.
 * Side effects:
 *	Rewrites the words.
 *----------------------------------------------------------------------
 */
void swab_words(const crypt_ctx &ctx, std::uint32_t *words, std::size_t count, swab direction)
{
    for (std::size_t k = 0; k < count; ++k) {
        unsigned char from[4], to[4];
        std::memcpy(from, &words[k], 4);
        for (int i = 0; i < 4; ++i) {
            if (direction == swab::to_host) {
                to[ctx.endian_field[i]] = from[i];
            } else {
                to[i] = from[ctx.endian_field[i]];
            }
        }
        std::memcpy(&words[k], to, 4);
    }
}

/*
 *----------------------------------------------------------------------
 * large_pages --
 *	Asks the system to back the whole 2 MiB pages inside a fresh result buffer of a
 *	large text with large pages, so that writing the result takes one page fault per
 *	2 MiB instead of one per 4 KiB.  Only a hint: where the system does not take it,
 *	nothing changes.
 * Results:
 *	None.
 * Side effects:
 *	May change how the buffer's memory is mapped.
 *----------------------------------------------------------------------
 */
void large_pages(void *buffer, std::size_t bytes)
{
#if defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t page = std::uintptr_t{2} << 20;
    const auto from = (reinterpret_cast<std::uintptr_t>(buffer) + page - 1) & ~(page - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(page - 1);
    if (to > from) {
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
    }
#else
    (void)buffer;
    (void)bytes;
#endif
}

/*
 *----------------------------------------------------------------------
 * head_sum --
 *	Computes the header checksum over the eight random words: starting from zero, for each
 *	word w with s = w mod 32, Y = rotl(Y, s) ^ w and X = rotr(X, s) ^ w.
 * Results:
 *	Y and X.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
void head_sum(const std::uint32_t w[random_words], std::uint32_t &Y, std::uint32_t &X)
{
    Y = X = 0;
    for (int k = 0; k < random_words; ++k) {
        const int s = static_cast<int>(w[k] & 31);
        Y = std::rotl(Y, s) ^ w[k];
        X = std::rotr(X, s) ^ w[k];
    }
}

/*
 *----------------------------------------------------------------------
 * make_head --
 *	Builds the enciphered 48-byte header of a new sealed message from eight random words,
 *	and keeps the last two of them as the pad's filler source.
 * Results:
 *	The header's bytes, in stream order, at head.
 * Side effects:
 *	Sets ctx.Tail and advances the chain by six blocks.
 *----------------------------------------------------------------------
 */
void make_head(crypt_ctx &ctx, unsigned char head[4 * head_words],
               const std::uint32_t random[random_words])
{
    std::uint32_t w[head_words];
    std::copy(random, random + random_words, w);
    for (int i = 0; i < 4; ++i) {
        ctx.Tail[i] = static_cast<unsigned char>(w[6] >> (8 * i));
        ctx.Tail[4 + i] = static_cast<unsigned char>(w[7] >> (8 * i));
    }
    w[8] = 2;
    w[9] = 0;
    head_sum(w, w[10], w[11]);
    for (int b = 0; b < head_words; b += 2) {
        w_encode(ctx.key, w + b);
    }
    if (!ctx.little_endian) {
        swab_words(ctx, w, head_words, swab::to_stream);
    }
    std::memcpy(head, w, head_bytes);
}

/*
 *----------------------------------------------------------------------
 * check_head --
 *	Deciphers the 48-byte header at *pos (at least 48 bytes remain) and checks its marker
 *	words and checksum under the current key.
 * Results:
 *	1 when the header is sound, 0 otherwise.
 * Side effects:
 *	Advances *pos by 48 and reduces *len by 48; advances the chain by six blocks.
 *----------------------------------------------------------------------
 */
int check_head(crypt_ctx &ctx, const unsigned char **pos, int *len)
{
    std::uint32_t w[head_words];
    std::memcpy(w, *pos, head_bytes);
    *pos += head_bytes;
    *len -= static_cast<int>(head_bytes);
    if (!ctx.little_endian) {
        swab_words(ctx, w, head_words, swab::to_host);
    }
    for (int b = 0; b < head_words; b += 2) {
        w_decode(ctx.key, w + b);
    }
    if (w[8] != 2 || w[9] != 0) {
        return 0;
    }
    std::uint32_t Y, X;
    head_sum(w, Y, X);
    return w[10] == Y && w[11] == X;
}

/*
 *----------------------------------------------------------------------
 * seal_with --
 *	Seals a text under a pass phrase and round count with the given random header words.
 *	The header, then the text and its pad, pass chunk by chunk through the working buffer
 *	and are armored as they come, straight into the result.
 * Results:
 *	TCL_OK with the sealed text as the result; TCL_ERROR with "text too long to seal"
 *	(CRYPT SIZE) when the sealed text would be longer than a Tcl string can be, with
 *	"Crypt: not enough memory" (CRYPT MEMORY) when its buffer cannot be had, or with
 *	"can't allocate memory for key array" (CRYPT MEMORY) when the key's table cannot be
 *	had.
 * Side effects:
 *	Sets the interpreter result.
 *----------------------------------------------------------------------
 */
int seal_with(Tcl_Interp *interp, const char *key, int rounds, const char *text,
              const std::uint32_t random[random_words])
{
    crypt_ctx ctx;
    record_byte_order(ctx);
    const std::size_t n = std::strlen(text);
    const std::size_t size = head_bytes + (n == 0 ? 0 : 8 * (n / 8 + 1));
    const std::int64_t chars = armor_length(static_cast<std::int64_t>(size));
    if (chars > INT_MAX) {
        return zavi::fail(interp, "text too long to seal", "CRYPT", "SIZE");
    }
    // The sealed text's buffer is only attempted, so that one that cannot be had fails the
    // call rather than ending the process.
    zavi::obj_ref out;
    if (!Tcl_AttemptSetObjLength(out.get(), static_cast<int>(chars))) {
        return zavi::fail(interp, no_result_memory, "CRYPT", "MEMORY");
    }
    if (!make_key(ctx.key, key, rounds, std::strlen(key))) {
        return zavi::fail(interp, no_key_table, "CRYPT", "MEMORY");
    }

    char *start = Tcl_GetString(out.get());
    large_pages(start, static_cast<std::size_t>(chars));
    armor_writer sealed{start};
    unsigned char head[head_bytes];
    make_head(ctx, head, random);
    armor_put(sealed, head, head_bytes);
    if (n > 0) {
        // Two buffers in turn: the armoring of one chunk is spread over the enciphering of
        // the next, a step of 3 blocks then 24 bytes of armor, so that it runs in the
        // issue slots that the cipher's serial chain leaves idle.
        wiped_buffer<seal_chunk> one, two;
        wiped_buffer<seal_chunk> *cur = &one, *prev = nullptr;
        std::size_t off = 0;
        for (; n - off >= seal_chunk; off += seal_chunk) {
            std::memcpy(cur->bytes(), text + off, seal_chunk);
            if (!ctx.little_endian) {
                swab_words(ctx, cur->data(), seal_chunk / 4, swab::to_host);
            }
            const unsigned char *back = prev != nullptr ? prev->bytes() : nullptr;
            for (std::size_t step = 0; step < seal_chunk; step += 24) {
                w_encode_run(ctx.key, cur->data() + step / 4, 3);
                if (back != nullptr) {
                    armor_put(sealed, back + step, 24);
                }
            }
            if (!ctx.little_endian) {
                swab_words(ctx, cur->data(), seal_chunk / 4, swab::to_stream);
            }
            prev = cur;
            cur = cur == &one ? &two : &one;
        }
        if (prev != nullptr) {
            armor_put(sealed, prev->bytes(), seal_chunk);
        }
        unsigned char *bytes = cur->bytes();
        const std::size_t r = n - off;
        const std::size_t g = 8 - r % 8;
        std::memcpy(bytes, text + off, r);
        for (std::size_t p = r; p < r + g - 1; ++p) {
            bytes[p] = ctx.Tail[p % 8];
        }
        bytes[r + g - 1] = static_cast<unsigned char>(g);
        run_blocks<w_encode_run>(ctx, cur->data(), (r + g) / 4);
        armor_put(sealed, bytes, r + g);
    }
    armor_end(sealed);
    Tcl_SetObjResult(interp, out.get());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * Crypt --
 *	Seals (seal non-zero) or unseals a text under a pass phrase and round count.  Sealing
 *	draws the header's random words from the kernel's random source.
 * Results:
 *	TCL_OK with the sealed text or the text as the result, or TCL_ERROR with a message.
 * Side effects:
 *	Sets the interpreter result; may end the process through fatal (no memory for the
 *	key's copy, no random source).
 *----------------------------------------------------------------------
 */
int Crypt(Tcl_Interp *interp, const char *key, int seal, int rounds, const char *data)
{
    if (!seal) {
        return unseal(interp, key, rounds, data);
    }
    std::uint32_t random[random_words] = {};
    make_random(random, random_words);
    return seal_with(interp, key, rounds, data, random);
}

} // namespace zcrypt
