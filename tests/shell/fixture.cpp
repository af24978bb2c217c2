// fixture.cpp -- a small extension library that the shell's loader tests load with _loadc.
//
// Bexil_Init creates the command "fixture" (which reports the name it was loaded under);
// Failing_Init fails with a message; there is no init procedure for any other package.

#include <tcl.h>

namespace {

int FixtureCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Tcl_SetResult(interp, const_cast<char *>("Bexil_Init ran"), TCL_STATIC);
    return TCL_OK;
}

} // namespace

extern "C" DLLEXPORT int Bexil_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_CreateCommand(interp, "fixture", FixtureCmd, nullptr, nullptr);
    return TCL_OK;
}

extern "C" DLLEXPORT int Failing_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_SetResult(interp, const_cast<char *>("fixture init failed"), TCL_STATIC);
    return TCL_ERROR;
}
