// loaders.h -- the shell's package-loading commands (loaders.cpp), which Zavi_Init creates.
#pragma once

#include <tcl.h>

int RequireCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
int _loadcCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
int _loadtCmd(ClientData clientData, Tcl_Interp *interp, int argc, const char *argv[]);
