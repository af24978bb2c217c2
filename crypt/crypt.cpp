// crypt.cpp -- the Crypt command: seal, unseal, armor and unarmor texts from scripts.

#include "crypt.h"

#include "armor.h"
#include "cipher.h"
#include "seal.h"

#include <cstring>

namespace {

/*
 *----------------------------------------------------------------------
 * Tcl_CryptCmd --
 *	"Crypt do|undo|armor|unarmor word2 rounds word4": seals word4 under the pass phrase
 *	word2, unseals it, or turns word2 into armor text and back.  Word 3 must be an integer
 *	for every subcommand; do and undo also need it from 0 to max_rounds.  Further words
 *	are ignored.
 * Results:
 *	TCL_OK with the sealed text, text, armor text or decoded bytes; TCL_ERROR with a
 *	message that starts with the invoked name for wrong use of the command.
 * Side effects:
 *	Sets the interpreter result; may end the process (no memory for a key, no random
 *	source).
 *----------------------------------------------------------------------
 */
int Tcl_CryptCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc <= 4) {
        Tcl_AppendResult(interp, argv[0], ": wrong # of arguments", nullptr);
        return TCL_ERROR;
    }
    int rounds = 0;
    if (Tcl_GetInt(interp, argv[3], &rounds) != TCL_OK) {
        return TCL_ERROR;
    }
    const char *sub = argv[1];
    const bool seal = std::strcmp(sub, "do") == 0;
    if (seal || std::strcmp(sub, "undo") == 0) {
        if (rounds < 0 || rounds > zcrypt::max_rounds) {
            Tcl_AppendResult(interp, argv[0], ": round count must be from 0 to 16777214",
                             nullptr);
            return TCL_ERROR;
        }
        return zcrypt::Crypt(interp, argv[2], seal, rounds, argv[4]);
    }
    if (std::strcmp(sub, "armor") == 0) {
        return armor(interp, argv[2], static_cast<int>(std::strlen(argv[2])));
    }
    if (std::strcmp(sub, "unarmor") == 0) {
        char *buffer = nullptr;
        if (dearmor(interp, argv[2], &buffer) < 0) {
            return TCL_ERROR;
        }
        // The result ends at the first zero byte of the decoded bytes.
        Tcl_SetResult(interp, buffer, TCL_DYNAMIC);
        return TCL_OK;
    }
    Tcl_AppendResult(interp, argv[0], ": unknown subcommand '", sub, "'.", nullptr);
    return TCL_ERROR;
}

} // namespace

/*
 *----------------------------------------------------------------------
 * Crypt_Init --
 *	Initialisation procedure of the text-encryption package: creates the command Crypt.
 * Results:
 *	TCL_OK.
 * Side effects:
 *	A new command in the interpreter.
 *----------------------------------------------------------------------
 */
extern "C" DLLEXPORT int Crypt_Init(Tcl_Interp *interp)
{
    Tcl_CreateCommand(interp, "Crypt", Tcl_CryptCmd, nullptr, nullptr);
    return TCL_OK;
}
