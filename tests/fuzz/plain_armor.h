// plain_armor.h -- a second, plainly written armor encoder and strict decoder for the fuzz
// targets to check the package's routines against: the same acceptance rules, written
// character by character from the armor rules rather than from the package's code.
#pragma once

#include <optional>
#include <string>

namespace plain {

// The value of an alphabet character, or -1 for any other byte.
inline int value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

/*
 * encode --
 *      Canonical Base64 of bytes: 4 characters for every 3 bytes, the last group padded.
 */
inline std::string encode(const std::string &bytes)
{
    static const char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t count = bytes.size() - i < 3 ? bytes.size() - i : 3;
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        const unsigned b1 = count > 1 ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        const unsigned b2 = count > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0;
        out += alphabet[b0 >> 2];
        out += alphabet[((b0 & 3) << 4) | (b1 >> 4)];
        out += count > 1 ? alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        out += count > 2 ? alphabet[b2 & 63] : '=';
    }
    return out;
}

/*
 * decode --
 *      Strict decoding of armor text, group by group: two alphabet characters, then either
 *      "=" (one byte; the second character's low 4 bits zero; the text ends there or after
 *      one more "="), or a third alphabet character followed by "=" (two bytes; its low 2
 *      bits zero; the text ends there) or by a fourth alphabet character (three bytes).
 * Results:
 *      The bytes, or nothing when the text is refused.
 */
inline std::optional<std::string> decode(const std::string &text)
{
    std::string out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto at = [&](std::size_t k) { return k < n ? static_cast<unsigned char>(text[k]) : 0; };
    while (i < n) {
        const int c1 = value(at(i));
        const int c2 = value(at(i + 1));
        if (c1 < 0 || c2 < 0) {
            return std::nullopt;
        }
        if (at(i + 2) == '=') {
            if ((c2 & 15) != 0) {
                return std::nullopt;
            }
            const std::size_t rest = n - (i + 3);
            if (!(rest == 0 || (rest == 1 && at(i + 3) == '='))) {
                return std::nullopt;
            }
            out += static_cast<char>((c1 << 2) | (c2 >> 4));
            return out;
        }
        const int c3 = value(at(i + 2));
        if (c3 < 0) {
            return std::nullopt;
        }
        if (at(i + 3) == '=') {
            if ((c3 & 3) != 0 || i + 4 != n) {
                return std::nullopt;
            }
            out += static_cast<char>((c1 << 2) | (c2 >> 4));
            out += static_cast<char>(((c2 << 4) | (c3 >> 2)) & 0xFF);
            return out;
        }
        const int c4 = value(at(i + 3));
        if (c4 < 0) {
            return std::nullopt;
        }
        out += static_cast<char>((c1 << 2) | (c2 >> 4));
        out += static_cast<char>(((c2 << 4) | (c3 >> 2)) & 0xFF);
        out += static_cast<char>(((c3 << 6) | c4) & 0xFF);
        i += 4;
    }
    return out;
}

} // namespace plain
