// tclinterp.h -- a Tcl interpreter for the tests of the text-encryption package, and small
// helpers to read its result and to turn hexadecimal text into bytes.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>

struct tcl_interp {
    Tcl_Interp *ip;

    tcl_interp()
    {
        static const bool ready = (Tcl_FindExecutable(nullptr), true);
        (void)ready;
        ip = Tcl_CreateInterp();
    }
    ~tcl_interp() { Tcl_DeleteInterp(ip); }
    tcl_interp(const tcl_interp &) = delete;
    tcl_interp &operator=(const tcl_interp &) = delete;

    // The result's bytes, zero bytes included.
    std::string result() const
    {
        int len = 0;
        const char *s = Tcl_GetStringFromObj(Tcl_GetObjResult(ip), &len);
        return std::string(s, static_cast<std::size_t>(len));
    }
};

inline std::string from_hex(const std::string &hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}
