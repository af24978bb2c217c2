// dstring.h -- a Tcl dynamic string that releases itself on every way out of a scope.
#pragma once

#include <tcl.h>

namespace zcrypt {

struct dstring {
    Tcl_DString ds;

    dstring() { Tcl_DStringInit(&ds); }
    ~dstring() { Tcl_DStringFree(&ds); }
    dstring(const dstring &) = delete;
    dstring &operator=(const dstring &) = delete;
};

} // namespace zcrypt
