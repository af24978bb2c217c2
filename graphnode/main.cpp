// main.cpp -- the graphnode extension's entry point, which Tcl's load calls.

#include "files.h"

/*
 *----------------------------------------------------------------------
 * Graphnode_Init --
 *	Binds the extension to the loading interpreter's Tcl and creates the command
 *	"graphnode".  The package itself is provided by whoever loads the library.
 * Results:
 *	TCL_OK; TCL_ERROR when the interpreter's Tcl is not 8.6 compatible.
 * Side effects:
 *	Creates the command.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int Graphnode_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_CreateObjCommand(interp, "graphnode", GraphNodeObjCmd, nullptr, nullptr);
    return TCL_OK;
}
