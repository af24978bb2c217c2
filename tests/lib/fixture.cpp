// fixture.cpp -- a small extension library that the tcltest suites load (libzavifixture.so).
//
// For the shell's loader tests (loaded with _loadc): Bexil_Init creates the command "fixture"
// (which reports the name it was loaded under); Failing_Init fails with a message; there is no
// init procedure for any package but these and Gnfixture.
//
// For the graphnode suite (load ... Gnfixture): "cputs text" writes text on the C standard
// output without flushing it, as C code that shares the process would, and "hashorder name
// ..." gives the names in the walk order of a Tcl hash table with string keys into which they
// were entered in that order.

#include <tcl.h>

#include <cstdio>

namespace {

int FixtureCmd(ClientData, Tcl_Interp *interp, int, const char *[])
{
    Tcl_SetResult(interp, const_cast<char *>("Bexil_Init ran"), TCL_STATIC);
    return TCL_OK;
}

int CputsCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc != 2) {
        Tcl_SetResult(interp, const_cast<char *>("usage: cputs text"), TCL_STATIC);
        return TCL_ERROR;
    }
    std::fputs(argv[1], stdout);
    return TCL_OK;
}

int HashorderCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    Tcl_HashTable table;
    Tcl_InitHashTable(&table, TCL_STRING_KEYS);
    for (int i = 1; i < argc; i++) {
        int is_new;
        Tcl_CreateHashEntry(&table, argv[i], &is_new);
    }
    Tcl_HashSearch search;
    for (Tcl_HashEntry *entry = Tcl_FirstHashEntry(&table, &search); entry != nullptr;
         entry = Tcl_NextHashEntry(&search)) {
        Tcl_AppendElement(interp, static_cast<const char *>(Tcl_GetHashKey(&table, entry)));
    }
    Tcl_DeleteHashTable(&table);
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

extern "C" DLLEXPORT int Gnfixture_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_CreateCommand(interp, "cputs", CputsCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "hashorder", HashorderCmd, nullptr, nullptr);
    return TCL_OK;
}
