// armor.h -- armor text: byte strings as canonical Base64 without line breaks, and back.
#pragma once

#include <tcl.h>

#include <cstddef>
#include <cstdint>

extern "C" {
DLLEXPORT int armor(Tcl_Interp *interp, const char *data, int len);
DLLEXPORT int dearmor(Tcl_Interp *interp, const char *text, char **out);
}

namespace zcrypt {

// What the commands say when a result's buffer cannot be had.
inline constexpr char no_result_memory[] = "Crypt: not enough memory";

// armor_length -- the characters of the armor text of len bytes: 4 for every group of up to 3.
inline std::int64_t armor_length(std::int64_t len)
{
    return len <= 0 ? 0 : 4 * ((len + 2) / 3);
}

// dearmor_room -- the bytes that decoding len armor characters may need, closing zero included.
inline std::size_t dearmor_room(std::size_t len)
{
    return 3 * (len / 4) + 3 + 1;
}

// An armor text being written, in pieces of any length, into a buffer that has room for all
// of it and its terminating zero byte.  Bytes that do not yet fill a group wait in held.
struct armor_writer {
    char *next;                  // where the next group's characters go
    unsigned char held[3] = {};
    int count = 0;               // bytes waiting in held
};

void armor_put(armor_writer &w, const unsigned char *bytes, std::size_t n);
void armor_end(armor_writer &w);
int armor_word(Tcl_Interp *interp, const char *word, std::size_t len);
int dearmor_into(const char *text, std::size_t len, unsigned char *out);
bool dearmor_groups(const char *text, std::size_t groups, unsigned char *out);

// An armor text being decoded piece by piece: the whole groups still to come, and the bytes
// of the last group, which alone may be padded and is decoded first, so that the length of
// the bytes is known from the start.
struct armor_reader {
    const char *next = nullptr; // the next whole group
    std::size_t groups = 0;     // whole groups before the last one, still to come
    unsigned char last[3] = {}; // the last group's bytes
    std::size_t last_n = 0;
    std::size_t total = 0;      // bytes of the whole text
};

bool open_armor(armor_reader &r, const char *text, std::size_t len);
bool read_armor(armor_reader &r, unsigned char *out, std::size_t k);
bool rest_is_sound(armor_reader &r);

} // namespace zcrypt
