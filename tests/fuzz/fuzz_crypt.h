// fuzz_crypt.h -- the interpreter of the crypt fuzz targets: the shared one, with Crypt in it.
#pragma once

#include "crypt/crypt.h"
#include "fuzz_tcl.h"
#include "tests/lib/tcl_interp.h"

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

} // namespace fuzz
