// armor.cpp -- armor text: byte strings as canonical Base64 without line breaks, and back.
//
// The alphabet is the standard one, with "=" as the pad character.  The decoder is strict:
// it refuses any character outside the alphabet (white space included), text that ends
// inside a group, a misplaced pad character and a padded group whose leftover bits are not
// zero.  Every refusal gives the same result, "dearmor failure".

#include "armor.h"

#include "boundary.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstring>

namespace {

constexpr char bintoasc[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The mark of a character outside the alphabet: 0x80 as a signed 8-bit value.  It reads
// back as -128, so a lookup is tested by its sign.
constexpr std::int8_t BAD = INT8_MIN;

// asctobin[c]: the value of alphabet character c (a 7-bit code), or BAD.
constexpr std::array<std::int8_t, 128> make_asctobin()
{
    std::array<std::int8_t, 128> table{};
    table.fill(BAD);
    for (int v = 0; v < 64; ++v) {
        table[static_cast<unsigned char>(bintoasc[v])] = static_cast<std::int8_t>(v);
    }
    return table;
}
constexpr std::array<std::int8_t, 128> asctobin = make_asctobin();

// pairs[v]: the two characters of the 12-bit value v, so that a group of 3 bytes becomes its
// 4 characters with two lookups.
constexpr std::array<std::uint16_t, 4096> make_pairs()
{
    std::array<std::uint16_t, 4096> table{};
    for (int v = 0; v < 4096; ++v) {
        const char two[2] = {bintoasc[v >> 6], bintoasc[v & 0x3F]};
        table[v] = std::bit_cast<std::uint16_t>(two);
    }
    return table;
}
constexpr std::array<std::uint16_t, 4096> pairs = make_pairs();

// dec[i][c]: the value of character c (any byte) placed at the bits that position i of a
// group fills in the 24 bits of its 3 bytes; a character outside the alphabet sets bit 24,
// so the four looked up together show it.  Derived from asctobin for whole groups.
constexpr std::uint32_t OUTSIDE = 1u << 24;
constexpr std::array<std::array<std::uint32_t, 256>, 4> make_dec()
{
    std::array<std::array<std::uint32_t, 256>, 4> table{};
    for (int i = 0; i < 4; ++i) {
        for (int c = 0; c < 256; ++c) {
            const int v = c < 0x80 ? asctobin[c] : BAD;
            table[i][c] = v < 0 ? OUTSIDE : static_cast<std::uint32_t>(v) << (18 - 6 * i);
        }
    }
    return table;
}
constexpr auto dec = make_dec();

const char failure[] = "dearmor failure";

/*
 *----------------------------------------------------------------------
 * outdec --
 *	Encodes one group of count bytes (1 to 3) as 4 characters, padded with "=", and a zero
 *	byte.  No byte beyond the group's count is read.
 * Results:
 *	None.
 * Side effects:
 *	Writes 5 characters at out.
 *----------------------------------------------------------------------
 */
void outdec(const unsigned char *group, char *out, int count)
{
    const unsigned b0 = group[0];
    const unsigned b1 = count > 1 ? group[1] : 0;
    const unsigned b2 = count > 2 ? group[2] : 0;
    out[0] = bintoasc[b0 >> 2];
    out[1] = bintoasc[((b0 & 0x03) << 4) | (b1 >> 4)];
    out[2] = count > 1 ? bintoasc[((b1 & 0x0F) << 2) | (b2 >> 6)] : '=';
    out[3] = count > 2 ? bintoasc[b2 & 0x3F] : '=';
    out[4] = '\0';
}

// put_chars -- the 4 characters of a whole group of 3 bytes, as outdec without its zero byte.
inline void put_chars(const unsigned char *group, char *out)
{
    const unsigned v = unsigned{group[0]} << 16 | unsigned{group[1]} << 8 | group[2];
    const std::uint16_t four[2] = {pairs[v >> 12], pairs[v & 0xFFF]};
    std::memcpy(out, four, 4);
}

// value_of -- the value of an armor character.
inline int value_of(unsigned char c)
{
    return c & 0x80 ? BAD : asctobin[c];
}

// put_group -- stores the bytes b0, b1, b2 that four character values carry.
inline void put_group(unsigned char *out, int c1, int c2, int c3, int c4)
{
    out[0] = static_cast<unsigned char>((c1 << 2) | (c2 >> 4));
    out[1] = static_cast<unsigned char>(((c2 << 4) | (c3 >> 2)) & 0xFF);
    out[2] = static_cast<unsigned char>(((c3 << 6) | c4) & 0xFF);
}

/*
 *----------------------------------------------------------------------
 * last_group --
 *	Decodes the last group of an armor text: r characters (1 to 4), the only group that may
 *	be padded.  "xy==" and "xy=" carry one byte, "xyz=" two, "xyzw" three.
 * Results:
 *	The number of bytes stored at out, or -1 when the group is not sound.
 * Side effects:
 *	Writes up to 3 bytes at out.
 *----------------------------------------------------------------------
 */
int last_group(const unsigned char *g, std::size_t r, unsigned char *out)
{
    if (r < 3) {
        return -1;
    }
    const int c1 = value_of(g[0]);
    const int c2 = value_of(g[1]);
    if ((c1 | c2) < 0) {
        return -1;
    }
    if (g[2] == '=') {
        if ((c2 & 0x0F) != 0 || (r == 4 && g[3] != '=')) {
            return -1;
        }
        put_group(out, c1, c2, 0, 0);
        return 1;
    }
    const int c3 = value_of(g[2]);
    if (c3 < 0 || r < 4) {
        return -1;
    }
    if (g[3] == '=') {
        if ((c3 & 0x03) != 0) {
            return -1;
        }
        put_group(out, c1, c2, c3, 0);
        return 2;
    }
    const int c4 = value_of(g[3]);
    if (c4 < 0) {
        return -1;
    }
    put_group(out, c1, c2, c3, c4);
    return 3;
}

} // namespace

namespace zcrypt {

/*
 *----------------------------------------------------------------------
 * armor_put --
 *	Armors n more bytes: completes the waiting group first, then writes every whole group
 *	and keeps the bytes that are left for the next piece.
 * Results:
 *	None.
 * Side effects:
 *	Writes characters at w.next and advances it.
 *----------------------------------------------------------------------
 */
void armor_put(armor_writer &w, const unsigned char *bytes, std::size_t n)
{
    for (; w.count > 0 && w.count < 3 && n > 0; --n) {
        w.held[w.count++] = *bytes++;
        if (w.count == 3) {
            put_chars(w.held, w.next);
            w.next += 4;
            w.count = 0;
        }
    }
    char *out = w.next; // a local, since the characters written could alias w.next
    for (; n >= 3; n -= 3, bytes += 3, out += 4) {
        put_chars(bytes, out);
    }
    w.next = out;
    std::memcpy(w.held + w.count, bytes, n);
    w.count += static_cast<int>(n);
}

/*
 *----------------------------------------------------------------------
 * armor_end --
 *	Writes the last, padded group of the bytes still waiting, if there are any, and the
 *	closing zero byte.
 * Results:
 *	None.
 * Side effects:
 *	Writes up to 5 characters at w.next.
 *----------------------------------------------------------------------
 */
void armor_end(armor_writer &w)
{
    if (w.count > 0) {
        outdec(w.held, w.next, w.count);
        w.next += 4;
        w.count = 0;
    }
    *w.next = '\0';
}

/*
 *----------------------------------------------------------------------
 * dearmor_into --
 *	Decodes len characters of armor text into out, which has dearmor_room(len) bytes, and
 *	closes the bytes with a zero byte.  Every group but the last is four alphabet
 *	characters: a pad character there would be misplaced or followed by more text.
 * Results:
 *	The number of decoded bytes, or -1 when the text is not sound armor text.
 * Side effects:
 *	Writes at out, also when the text is refused.
 *----------------------------------------------------------------------
 */
int dearmor_into(const char *text, std::size_t len, unsigned char *out)
{
    armor_reader r;
    if (!open_armor(r, text, len) || !read_armor(r, out, r.total)) {
        return -1;
    }
    out[r.total] = '\0';
    return static_cast<int>(r.total);
}

/*
 *----------------------------------------------------------------------
 * dearmor_groups --
 *	Decodes groups whole groups of 4 alphabet characters (no pad character) into 3 bytes
 *	each.
 * Results:
 *	true, or false when a character is outside the alphabet.
 * Side effects:
 *	Writes up to 3 * groups bytes at out, also when the text is refused.
 *----------------------------------------------------------------------
 */
bool dearmor_groups(const char *text, std::size_t groups, unsigned char *out)
{
    const auto *g = reinterpret_cast<const unsigned char *>(text);
    std::uint32_t bad = 0;
    for (const unsigned char *end = g + 4 * groups; g != end; g += 4, out += 3) {
        const std::uint32_t x = dec[0][g[0]] | dec[1][g[1]] | dec[2][g[2]] | dec[3][g[3]];
        bad |= x;
        out[0] = static_cast<unsigned char>(x >> 16);
        out[1] = static_cast<unsigned char>(x >> 8);
        out[2] = static_cast<unsigned char>(x);
    }
    return (bad & OUTSIDE) == 0;
}

/*
 *----------------------------------------------------------------------
 * open_armor --
 *	Starts reading len characters of armor text: decodes its last group and so learns
 *	the length of the decoded bytes, if the rest is sound.
 * Results:
 *	false when the last group is not sound.
 * Side effects:
 *	Sets up r.
 *----------------------------------------------------------------------
 */
bool open_armor(armor_reader &r, const char *text, std::size_t len)
{
    r.next = text;
    r.groups = len == 0 ? 0 : (len - 1) / 4;
    r.last_n = 0;
    if (4 * r.groups < len) {
        const int got = last_group(reinterpret_cast<const unsigned char *>(text) + 4 * r.groups,
                                   len - 4 * r.groups, r.last);
        if (got < 0) {
            return false;
        }
        r.last_n = static_cast<std::size_t>(got);
    }
    r.total = 3 * r.groups + r.last_n;
    return true;
}

/*
 *----------------------------------------------------------------------
 * read_armor --
 *	Decodes the next k bytes of the text, k a multiple of 3 unless the bytes reach the
 *	end, and no more than are left.
 * Results:
 *	false when a character is outside the alphabet.
 * Side effects:
 *	Writes k bytes at out and advances r.
 *----------------------------------------------------------------------
 */
bool read_armor(armor_reader &r, unsigned char *out, std::size_t k)
{
    const std::size_t g = std::min(k / 3, r.groups);
    if (!dearmor_groups(r.next, g, out)) {
        return false;
    }
    r.next += 4 * g;
    r.groups -= g;
    std::memcpy(out + 3 * g, r.last, k - 3 * g);
    return true;
}

/*
 *----------------------------------------------------------------------
 * rest_is_sound --
 *	Tells whether the groups still to come are sound armor text, so that a failure found
 *	before the whole text was decoded is reported as bad armor text when it is that, as
 *	decoding the whole text first would report it.
 * Results:
 *	true or false.
 * Side effects:
 *	Advances r to the end.
 *----------------------------------------------------------------------
 */
bool rest_is_sound(armor_reader &r)
{
    unsigned char scratch[3 * 256];
    while (r.groups > 0) {
        const std::size_t g = std::min<std::size_t>(r.groups, 256);
        if (!dearmor_groups(r.next, g, scratch)) {
            return false;
        }
        r.next += 4 * g;
        r.groups -= g;
    }
    return true;
}

/*
 *----------------------------------------------------------------------
 * armor_result --
 *	Makes the armor text of len bytes the interpreter result; feed hands the bytes to the
 *	writer, in pieces, and may hand fewer than len.
 * Results:
 *	TCL_OK; TCL_ERROR with "text too long for armor" and CRYPT SIZE when the armor text
 *	of len bytes would be longer than a Tcl string can be, or "Crypt: not enough memory"
 *	and CRYPT MEMORY when its buffer cannot be had.
 * Side effects:
 *	Sets the interpreter result.
 *----------------------------------------------------------------------
 */
template <typename Feed> int armor_result(Tcl_Interp *interp, std::size_t len, Feed &&feed)
{
    const std::int64_t size = armor_length(static_cast<std::int64_t>(len));
    if (size > INT_MAX) {
        return zavi::fail(interp, "text too long for armor", "CRYPT", "SIZE");
    }
    // Only attempted, so that a buffer that cannot be had fails the call rather than
    // ending the process.
    zavi::obj_ref text;
    if (!Tcl_AttemptSetObjLength(text.get(), static_cast<int>(size))) {
        return zavi::fail(interp, no_result_memory, "CRYPT", "MEMORY");
    }
    char *start = Tcl_GetString(text.get());
    armor_writer w{start};
    feed(w);
    armor_end(w);
    Tcl_SetObjLength(text.get(), static_cast<int>(w.next - start));
    Tcl_SetObjResult(interp, text.get());
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * armor_word --
 *	Sets the interpreter result to the armor text of a word in Tcl's string form, with
 *	every surrogate pair armored as its character's 4-byte UTF-8 sequence.  The word is
 *	armored a piece at a time as it is, and each piece is then looked at while it is still
 *	in cache; the first piece that holds the first half of a pair is taken back, and from
 *	there on the rest is converted and armored.  A piece in which no pair starts ends
 *	where the conversion would have arrived, so that the pieces give the same bytes as
 *	the whole.
 * Results:
 *	As armor.
 * Side effects:
 *	Sets the interpreter result.
 *----------------------------------------------------------------------
 */
int armor_word(Tcl_Interp *interp, const char *word, std::size_t len)
{
    constexpr std::size_t piece = 3 * 1024;   // whole armor groups
    const auto *bytes = reinterpret_cast<const unsigned char *>(word);
    return armor_result(interp, len, [&](armor_writer &w) {
        std::size_t off = 0;
        for (; off < len; off += piece) {
            const std::size_t k = std::min(piece, len - off);
            const armor_writer before = w;
            armor_put(w, bytes + off, k);
            // One byte past the piece shows a pair whose first byte ends it.
            if (zavi::has_high_surrogate(word + off, std::min(k + 1, len - off))) {
                w = before;
                break;
            }
        }
        if (off < len) {
            const zavi::real_utf8 rest(word + off, len - off);
            armor_put(w, reinterpret_cast<const unsigned char *>(rest.data()), rest.size());
        }
    });
}

} // namespace zcrypt

/*
 *----------------------------------------------------------------------
 * armor --
 *	Sets the interpreter result to the armor text of len bytes at data, which may hold
 *	any values, zero bytes included.  A len of 0 or less gives an empty result.
 * Results:
 *	TCL_OK; TCL_ERROR with "text too long for armor" and CRYPT SIZE when the armor text
 *	would be longer than a Tcl string can be, or "Crypt: not enough memory" and CRYPT
 *	MEMORY when its buffer cannot be had.
 * Side effects:
 *	Sets the interpreter result.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int armor(Tcl_Interp *interp, const char *data, int len)
{
    const std::size_t n = len > 0 ? static_cast<std::size_t>(len) : 0;
    return zcrypt::armor_result(interp, n, [&](zcrypt::armor_writer &w) {
        zcrypt::armor_put(w, reinterpret_cast<const unsigned char *>(data), n);
    });
}

/*
 *----------------------------------------------------------------------
 * dearmor --
 *	Decodes armor text into a new buffer of the decoded bytes followed by a zero byte.
 *	The buffer comes from ckalloc's allocator (attemptckalloc), so the caller releases it
 *	with ckfree or hands it to the interpreter as a TCL_DYNAMIC result.
 * Results:
 *	The number of decoded bytes, with the buffer stored through out; or -1, with
 *	"dearmor failure" in the result and out untouched, when the text is not sound armor
 *	text (error code CRYPT ARMOR) or the buffer cannot be had (CRYPT MEMORY).
 * Side effects:
 *	Allocates the buffer, which the caller then owns.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int dearmor(Tcl_Interp *interp, const char *text, char **out)
{
    const std::size_t len = std::strlen(text);
    const std::size_t room = zcrypt::dearmor_room(len);
    char *buffer = room <= INT_MAX
                       ? static_cast<char *>(attemptckalloc(static_cast<unsigned>(room)))
                       : nullptr;
    if (buffer == nullptr) {
        zavi::fail(interp, failure, "CRYPT", "MEMORY");
        return -1;
    }
    const int n = zcrypt::dearmor_into(text, len, reinterpret_cast<unsigned char *>(buffer));
    if (n < 0) {
        ckfree(buffer);
        zavi::fail(interp, failure, "CRYPT", "ARMOR");
        return -1;
    }
    *out = buffer;
    return n;
}
