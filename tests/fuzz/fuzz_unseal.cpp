// fuzz_unseal.cpp -- fuzz target: "Crypt undo" of arbitrary sealed texts under arbitrary pass
// phrases and round counts 0 to 20; only the defined outcomes may come out.
//
// Input: a mode byte, a round byte (taken modulo 21), then the pass phrase, the separator
// 0x1f and the payload.  Mode (modulo 3):
//   0  the payload is the sealed text itself, word for word;
//   1  the payload is the sealed message's bytes, armored here first;
//   2  the payload is the body behind a sound header: an empty text is sealed under the pass
//      phrase and rounds, and the payload's bytes are appended to its 48 header bytes.
// Pass phrase and words are C strings: they end at a zero byte.

#include "fuzz_crypt.h"
#include "plain_armor.h"

namespace {

bool defined_failure(const std::string &message)
{
    return message == "dearmor failure" || message == "Key does not match."
           || message == "crypt: block boundary lost";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    Tcl_Interp *ip = fuzz::crypt_interp();
    const int mode = data[0] % 3;
    const std::string rounds = std::to_string(data[1] % 21);
    const std::string_view rest(reinterpret_cast<const char *>(data) + 2, size - 2);
    const std::size_t sep = rest.find(fuzz::word_sep);
    const std::string pass = fuzz::c_string(rest.substr(0, sep));
    const std::string_view payload = sep == std::string_view::npos ? "" : rest.substr(sep + 1);

    std::string sealed;
    std::size_t body = 0;
    switch (mode) {
    case 0:
        sealed = fuzz::c_string(payload);
        break;
    case 1:
        sealed = plain::encode(std::string(payload));
        break;
    default: {
        const fuzz::outcome head = fuzz::call(ip, {"Crypt", "do", pass, rounds, ""});
        const std::optional<std::string> bytes = plain::decode(head.result);
        if (head.code != TCL_OK || !bytes || bytes->size() != 48) {
            fuzz::check_failed("sealing an empty text gave %d '%s'", head.code,
                               fuzz::shown(head.result).c_str());
        }
        body = payload.size();
        sealed = plain::encode(*bytes + std::string(payload));
        break;
    }
    }

    const fuzz::outcome r = fuzz::call(ip, {"Crypt", "undo", pass, rounds, sealed});
    if (r.code != TCL_OK && !(r.code == TCL_ERROR && defined_failure(r.result))) {
        fuzz::check_failed("Crypt undo gave %d '%s'", r.code, fuzz::shown(r.result).c_str());
    }
    if (mode == 2) {
        // Behind a sound header only the body can be at fault, and a text comes out shorter
        // than the body by its pad's count byte, 1 to 8, as a proper Tcl string: bytes
        // that the utf-8 decoder reads otherwise come out as up to twice as many.
        if (body % 8 != 0) {
            if (r.code != TCL_ERROR || r.result != "crypt: block boundary lost") {
                fuzz::check_failed("a body of %zu bytes gave %d '%s'", body, r.code,
                                   fuzz::shown(r.result).c_str());
            }
        } else if (body == 0) {
            if (r.code != TCL_OK || !r.result.empty()) {
                fuzz::check_failed("the bare header gave %d '%s'", r.code,
                                   fuzz::shown(r.result).c_str());
            }
        } else if (r.code == TCL_OK
                   ? r.result.size() + 8 < body || r.result.size() >= 2 * body
                         || utf8_decoded(r.result) != r.result
                   : r.result != "Key does not match.") {
            fuzz::check_failed("a body of %zu bytes gave %d with %zu bytes", body, r.code,
                               r.result.size());
        }
    }
    Tcl_ResetResult(ip);
    return 0;
}
