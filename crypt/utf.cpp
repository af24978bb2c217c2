// utf.cpp -- the check that a text is a fixed point of the interpreter's utf-8 decoder, and
// the conversion through that decoder for a text that is not.
//
// The decoder (Tcl_ExternalToUtf with the "utf-8" encoding) copies the bytes 01 to 7F, the
// pair C0 80, and every well-formed sequence of two or three bytes that is not overlong,
// surrogates included.  It changes everything else: a zero byte becomes C0 80, a sequence of
// four bytes its pair of surrogates, and every overlong, cut-short or stray byte the
// character of its Latin-1 value.  The check accepts exactly the bytes that it copies.

#include "utf.h"

#include "boundary.h"
#include "cipher.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>

namespace zcrypt {

namespace {

// The block of the fast pass: 32 bytes, four words of 8.
constexpr std::size_t block_bytes = 32;
constexpr std::uint64_t ones = 0x0101010101010101u;
constexpr std::uint64_t highs = 0x8080808080808080u;

// unusual -- marks the bytes of a word of 8 with a high bit set or of value zero.
inline std::uint64_t unusual(std::uint64_t w)
{
    return (w | ((w - ones) & ~w)) & highs;
}

// word_at -- reads 8 bytes at p, of any alignment, as one word.
inline std::uint64_t word_at(const unsigned char *p)
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

/*
 *----------------------------------------------------------------------
 * plain_run --
 *	The length of the run of bytes from 01 to 7F at the start of n bytes, taken in blocks
 *	and words: it stops at the first block, then word, that holds another byte, so the
 *	byte at the returned offset may still be a plain one.
 * Results:
 *	A multiple of 8 from 0 to n.
 * Side effects:
 *	None.
 *----------------------------------------------------------------------
 */
inline std::size_t plain_run(const unsigned char *p, std::size_t n)
{
    std::size_t i = 0;
    for (; n - i >= block_bytes; i += block_bytes) {
        const std::uint64_t u = unusual(word_at(p + i)) | unusual(word_at(p + i + 8))
                                | unusual(word_at(p + i + 16)) | unusual(word_at(p + i + 24));
        if (u != 0) {
            break;
        }
    }
    for (; n - i >= 8 && unusual(word_at(p + i)) == 0; i += 8) {
    }
    return i;
}

// The interpreter's utf-8 encoding, held for a scope: released through Tcl_FreeEncoding.
struct encoding_release {
    void operator()(Tcl_Encoding enc) const { Tcl_FreeEncoding(enc); }
};
using encoding_ref = std::unique_ptr<std::remove_pointer_t<Tcl_Encoding>, encoding_release>;

} // namespace

/*
 *----------------------------------------------------------------------
 * utf_feed --
 *	Goes on with a scan over n more bytes: whole blocks and words of plain bytes at a
 *	time between characters, byte by byte elsewhere.  A character may be split between two
 *	pieces.
 * Results:
 *	None.
 * Side effects:
 *	Updates the scan; once broken it stays so and the bytes are no longer looked at.
 *----------------------------------------------------------------------
 */
void utf_feed(utf_scan &scan, const unsigned char *bytes, std::size_t n)
{
    if (scan.broken) {
        return;
    }
    int need = scan.need, low = scan.low, high = scan.high;
    std::size_t i = 0;
    while (i < n) {
        if (need == 0) {
            i += plain_run(bytes + i, n - i);
            if (i == n) {
                break;
            }
            const unsigned c = bytes[i++];
            if (c - 1 < 0x7F) {
                continue;
            }
            low = 0x80;
            high = 0xBF;
            if (c == 0xC0) {
                need = 1; // only C0 80, the interpreter's own form of the zero character
                high = 0x80;
            } else if (c >= 0xC2 && c <= 0xDF) {
                need = 1;
            } else if (c == 0xE0) {
                need = 2; // not overlong: the first continuation from A0
                low = 0xA0;
            } else if (c >= 0xE1 && c <= 0xEF) {
                need = 2;
            } else {
                scan.broken = true;
                return;
            }
        } else {
            const unsigned c = bytes[i++];
            if (c < static_cast<unsigned>(low) || c > static_cast<unsigned>(high)) {
                scan.broken = true;
                return;
            }
            --need;
            low = 0x80;
            high = 0xBF;
        }
    }
    scan.need = need;
    scan.low = low;
    scan.high = high;
}

// utf_fixed_point -- tells whether n bytes are a fixed point of the interpreter's utf-8 decoder.
bool utf_fixed_point(const unsigned char *bytes, std::size_t n)
{
    utf_scan scan;
    utf_feed(scan, bytes, n);
    return utf_fixed(scan);
}

/*
 *----------------------------------------------------------------------
 * plain_obj --
 *	Makes the object and asks for its buffer of room bytes (and a closing zero byte).
 * Results:
 *	None; ok() tells whether the buffer was had.
 * Side effects:
 *	Allocates.
 *----------------------------------------------------------------------
 */
plain_obj::plain_obj(std::size_t room) : obj_(Tcl_NewObj()), room_(room), ok_(false)
{
    Tcl_IncrRefCount(obj_);
    ok_ = room <= INT_MAX && Tcl_AttemptSetObjLength(obj_, static_cast<int>(room));
}

// ~plain_obj -- wipes the buffer when this holder is the object's only one, and lets go.
plain_obj::~plain_obj()
{
    if (ok_ && !Tcl_IsShared(obj_)) {
        wipe(obj_->bytes, room_);
    }
    Tcl_DecrRefCount(obj_);
}

/*
 *----------------------------------------------------------------------
 * utf_decoded_result --
 *	Sets the interpreter result to n bytes as the utf-8 decoder reads them.  A byte
 *	becomes at most two, so the room for twice the count is enough for one call.  The
 *	byte after the n must be a zero byte: the decoder of Tcl 8.6 reads up to three bytes
 *	past a lead byte of a four-byte sequence (F0 to F4) without heeding the end it was
 *	given, and a zero byte makes it read the bytes as it reads the end of a string.
 * Results:
 *	None.
 * Side effects:
 *	Sets the interpreter result.  Throws std::bad_alloc when the room cannot be had and
 *	std::runtime_error when the decoder is missing or stops short; the room, which then
 *	holds a part of the text, is wiped.
 *----------------------------------------------------------------------
 */
void utf_decoded_result(Tcl_Interp *interp, const unsigned char *bytes, std::size_t n)
{
    constexpr std::size_t spare = TCL_UTF_MAX + 1;
    if (n > (INT_MAX - spare) / 2) {
        throw std::bad_alloc();
    }
    const int room = static_cast<int>(2 * n + spare);
    const plain_obj out(static_cast<std::size_t>(room));
    if (!out.ok()) {
        throw std::bad_alloc();
    }
    const encoding_ref utf8(Tcl_GetEncoding(nullptr, "utf-8"));
    if (!utf8) {
        throw std::runtime_error("no utf-8 encoding");
    }
    int read = 0, wrote = 0;
    const int code = Tcl_ExternalToUtf(nullptr, utf8.get(), reinterpret_cast<const char *>(bytes),
                                       static_cast<int>(n), TCL_ENCODING_START | TCL_ENCODING_END,
                                       nullptr, reinterpret_cast<char *>(out.bytes()), room,
                                       &read, &wrote, nullptr);
    if (code != TCL_OK || static_cast<std::size_t>(read) != n) {
        throw std::runtime_error("the utf-8 decoder stopped short");
    }
    Tcl_SetObjLength(out.get(), wrote);
    Tcl_SetObjResult(interp, out.get());
}

} // namespace zcrypt
