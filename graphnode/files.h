// files.h -- the graphnode command's procedure.
#pragma once

#include <tcl.h>

extern "C" DLLEXPORT int GraphNodeCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                      const char *argv[]);
// The command as the interpreter calls it (internal: the exported entry is GraphNodeCmd).
int GraphNodeObjCmd(ClientData clientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
