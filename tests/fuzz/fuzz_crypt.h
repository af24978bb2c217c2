// fuzz_crypt.h -- the interpreter of the crypt fuzz targets: the shared one, with Crypt in it.
#pragma once

#include "crypt/crypt.h"
#include "fuzz_tcl.h"

#include <string>

namespace fuzz {

// The fuzz interpreter, with the Crypt command created in it on first use.
inline Tcl_Interp *crypt_interp()
{
    static Tcl_Interp *ip = [] {
        Tcl_Interp *made = interp();
        Crypt_Init(made);
        return made;
    }();
    return ip;
}

// The bytes as the interpreter's utf-8 decoder reads them, which is what Crypt gives back for
// a text whose bytes are not a proper Tcl string.
inline std::string utf8_read(const std::string &bytes)
{
    Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(enc, bytes.data(), static_cast<int>(bytes.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    Tcl_FreeEncoding(enc);
    return out;
}

} // namespace fuzz
