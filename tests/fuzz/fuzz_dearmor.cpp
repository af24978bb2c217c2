// fuzz_dearmor.cpp -- fuzz target: the exported armor decoder on arbitrary text, checked
// against a plainly written second decoder, and the armor encoder on arbitrary bytes.
//
// Input: any bytes.  The text given to dearmor is the input up to its first zero byte; the
// bytes given to armor are the whole input.

#include "crypt/armor.h"
#include "fuzz_tcl.h"
#include "plain_armor.h"

#include <cstring>

namespace {

const char sentinel[] = "untouched";

/*
 * check_dearmor --
 *      dearmor must accept exactly the texts the plain decoder accepts, with the same bytes,
 *      a closing zero byte and the result untouched; a refusal must leave "dearmor failure"
 *      and the caller's pointer as it was.  What it accepts must armor back to the text in
 *      canonical form (a last group "xy=" is written "xy==").
 */
void check_dearmor(Tcl_Interp *ip, const std::string &text)
{
    const std::optional<std::string> expected = plain::decode(text);
    Tcl_SetResult(ip, const_cast<char *>(sentinel), TCL_STATIC);
    char *const unset = reinterpret_cast<char *>(&ip);
    char *buffer = unset;
    const int n = dearmor(ip, text.c_str(), &buffer);
    if (!expected) {
        if (n != -1 || buffer != unset || std::strcmp(Tcl_GetStringResult(ip), "dearmor failure") != 0) {
            fuzz::check_failed("dearmor accepted refused text '%s' (n=%d)",
                               fuzz::shown(text).c_str(), n);
        }
        return;
    }
    if (n < 0 || buffer == unset) {
        fuzz::check_failed("dearmor refused sound text '%s'", fuzz::shown(text).c_str());
    }
    const std::string got(buffer, static_cast<std::size_t>(n));
    const bool closed = buffer[n] == '\0';
    ckfree(buffer);
    if (got != *expected || !closed) {
        fuzz::check_failed("dearmor of '%s' gave '%s', expected '%s'", fuzz::shown(text).c_str(),
                           fuzz::shown(got).c_str(), fuzz::shown(*expected).c_str());
    }
    if (std::strcmp(Tcl_GetStringResult(ip), sentinel) != 0) {
        fuzz::check_failed("dearmor changed the result on success");
    }
    std::string canonical = text;
    if (canonical.size() % 4 == 3) {
        canonical += '=';
    }
    armor(ip, got.data(), static_cast<int>(got.size()));
    if (canonical != Tcl_GetStringResult(ip)) {
        fuzz::check_failed("armor of dearmor '%s' gave '%s'", fuzz::shown(text).c_str(),
                           fuzz::shown(Tcl_GetStringResult(ip)).c_str());
    }
}

/*
 * check_armor --
 *      armor of any bytes must be their canonical Base64 and decode back to them.
 */
void check_armor(Tcl_Interp *ip, const std::string &bytes)
{
    if (armor(ip, bytes.data(), static_cast<int>(bytes.size())) != TCL_OK) {
        fuzz::check_failed("armor failed");
    }
    const std::string text = Tcl_GetStringResult(ip);
    if (text != plain::encode(bytes)) {
        fuzz::check_failed("armor of '%s' gave '%s'", fuzz::shown(bytes).c_str(),
                           fuzz::shown(text).c_str());
    }
    char *buffer = nullptr;
    const int n = dearmor(ip, text.c_str(), &buffer);
    if (n != static_cast<int>(bytes.size()) || std::memcmp(buffer, bytes.data(), bytes.size()) != 0) {
        fuzz::check_failed("dearmor of armor of '%s' differs", fuzz::shown(bytes).c_str());
    }
    ckfree(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    Tcl_Interp *ip = fuzz::interp();
    const std::string_view input(reinterpret_cast<const char *>(data), size);
    check_dearmor(ip, fuzz::c_string(input));
    check_armor(ip, std::string(input));
    Tcl_ResetResult(ip);
    return 0;
}
