// fuzz_seal.cpp -- fuzz target: "Crypt do" then "Crypt undo" of arbitrary texts under
// arbitrary pass phrases and round counts 0 to 20 give the text back, a sealed text of the
// size the format fixes, and refusals for a wrong round count or pass phrase.  The text is
// sealed with its surrogate pairs as 4-byte UTF-8 and comes back as the interpreter's utf-8
// decoder reads those bytes: the very bytes when they are a proper Tcl string.
//
// Input: a round byte (taken modulo 21), then the pass phrase, the separator 0x1f and the
// text.  Both are C strings: they end at a zero byte.

#include "fuzz_crypt.h"
#include "plain_armor.h"

namespace {

// Bytes of the sealed message of an n-byte text: the header, then text and pad in blocks.
std::size_t sealed_bytes(std::size_t n)
{
    return 48 + (n == 0 ? 0 : 8 * (n / 8 + 1));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1) {
        return 0;
    }
    Tcl_Interp *ip = fuzz::crypt_interp();
    const int r = data[0] % 21;
    const std::string rounds = std::to_string(r);
    const std::string_view rest(reinterpret_cast<const char *>(data) + 1, size - 1);
    const std::size_t sep = rest.find(fuzz::word_sep);
    const std::string pass = fuzz::c_string(rest.substr(0, sep));
    const std::string text =
        sep == std::string_view::npos ? std::string() : fuzz::c_string(rest.substr(sep + 1));

    const fuzz::outcome sealed = fuzz::call(ip, {"Crypt", "do", pass, rounds, text});
    if (sealed.code != TCL_OK) {
        fuzz::check_failed("Crypt do failed: '%s'", fuzz::shown(sealed.result).c_str());
    }
    // What is sealed is the text as it leaves the process: its pairs as 4-byte UTF-8.
    const std::string sent = fuzz::leaving(text);
    const std::optional<std::string> message = plain::decode(sealed.result);
    if (!message || message->size() != sealed_bytes(sent.size())
        || sealed.result.size() != plain::encode(*message).size()) {
        fuzz::check_failed("sealing %zu bytes gave a sealed text of %zu characters",
                           text.size(), sealed.result.size());
    }

    const fuzz::outcome back = fuzz::call(ip, {"Crypt", "undo", pass, rounds, sealed.result});
    if (back.code != TCL_OK || back.result != utf8_decoded(sent)) {
        fuzz::check_failed("round trip of '%s' under '%s' at %d rounds gave %d '%s'",
                           fuzz::shown(text).c_str(), fuzz::shown(pass).c_str(), r, back.code,
                           fuzz::shown(back.result).c_str());
    }

    const std::string other = std::to_string((r + 1) % 21);
    const fuzz::outcome wrong_rounds = fuzz::call(ip, {"Crypt", "undo", pass, other, sealed.result});
    if (wrong_rounds.code != TCL_ERROR || wrong_rounds.result != "Key does not match.") {
        fuzz::check_failed("unsealing at %s rounds instead of %d gave %d", other.c_str(), r,
                           wrong_rounds.code);
    }
    if (r >= 7) {
        const fuzz::outcome wrong_pass =
            fuzz::call(ip, {"Crypt", "undo", pass + "!", rounds, sealed.result});
        if (wrong_pass.code != TCL_ERROR || wrong_pass.result != "Key does not match.") {
            fuzz::check_failed("a wrong pass phrase at %d rounds gave %d", r, wrong_pass.code);
        }
    }
    Tcl_ResetResult(ip);
    return 0;
}
