// main.cpp -- the zavi shell's program entry and the initialisation of its static package.
//
// zavi is the interpreter library's standard shell with the static package "Zavi" linked in.
// The library's own initialisation script is not run, so scripts bring in their packages with
// Require, _loadc and _loadt (loaders.cpp), or with package ifneeded.

#include <tcl.h>

#include "crypt/crypt.h"
#include "shell/loaders.h"

extern "C" int Zavi_Init(Tcl_Interp *interp);

/*
 *----------------------------------------------------------------------
 * Zavi_Init --
 *	Initialisation procedure of the static package Zavi: creates the package-loading
 *	commands in an interpreter.
 * Results:
 *	TCL_OK.
 * Side effects:
 *	New commands Require, _loadc and _loadt.
 *----------------------------------------------------------------------
 */
extern "C" int Zavi_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "Require", RequireCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "_loadc", _loadcCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "_loadt", _loadtCmd, nullptr, nullptr);
    return Crypt_Init(interp);
}

/*
 *----------------------------------------------------------------------
 * main --
 *	Registers the static package and hands over to the interpreter library's shell.
 *----------------------------------------------------------------------
 */
int main(int argc, char *argv[])
{
    Tcl_FindExecutable(argv[0]);
    Tcl_StaticPackage(nullptr, "Zavi", Zavi_Init, nullptr);
    Tcl_Main(argc, argv, Zavi_Init);
    return 0;
}
