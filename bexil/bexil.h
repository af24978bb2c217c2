// bexil.h -- entry points of the bexil extension, which gives scripts the system logger.
#pragma once

#include <tcl.h>

extern "C" {

// Creates the command "syslog" in the interpreter; called by Tcl's load.
DLLEXPORT int Bexil_Init(Tcl_Interp *interp);

// The command procedure of "syslog": dispatches to its subcommands open, log and close.
DLLEXPORT int SyslogMainCmd(ClientData clientData, Tcl_Interp *interp, int argc,
                            const char *argv[]);

} // extern "C"

