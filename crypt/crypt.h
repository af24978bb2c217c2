// crypt.h -- the text-encryption package's initialisation procedure, which creates Crypt.
#pragma once

#include <tcl.h>

extern "C" DLLEXPORT int Crypt_Init(Tcl_Interp *interp);
