// fixture.cpp -- a small extension for the graphnode suite: "cputs text" writes text on the
// C standard output without flushing it, as C code that shares the process would, and
// "hashorder name ..." gives the names in the walk order of a Tcl hash table with string
// keys into which they were entered in that order.

#include <tcl.h>

#include <cstdio>

namespace {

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

extern "C" DLLEXPORT int Gnfixture_Init(Tcl_Interp *interp)
{
    if (Tcl_InitStubs(interp, "8.6", 0) == nullptr) {
        return TCL_ERROR;
    }
    Tcl_CreateCommand(interp, "cputs", CputsCmd, nullptr, nullptr);
    Tcl_CreateCommand(interp, "hashorder", HashorderCmd, nullptr, nullptr);
    return TCL_OK;
}
