// files.h -- the graphnode command's procedure.
#pragma once

#include <tcl.h>

extern "C" DLLEXPORT int GraphNodeCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                                      const char *argv[]);
extern "C" DLLEXPORT int GraphNodeObjCmd(ClientData clientData, Tcl_Interp *interp, int objc,
                                         Tcl_Obj *const objv[]);
