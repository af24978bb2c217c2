// crypt.cpp -- the Crypt command: seal, unseal, armor and unarmor texts from scripts.

#include "crypt.h"

#include "armor.h"
#include "cipher.h"
#include "seal.h"
#include "utf.h"

#include "boundary.h"

#include <climits>
#include <cstring>

namespace {

const zavi::command_info crypt_info{"CRYPT", zcrypt::no_result_memory};

/*
 *----------------------------------------------------------------------
 * unarmor_result --
 *	Decodes armor text straight into the result's own buffer, which is only attempted,
 *	and makes the bytes up to the first zero byte the result: as they are when they are a
 *	proper Tcl string, their reading by the utf-8 decoder otherwise.
 * Results:
 *	TCL_OK, or TCL_ERROR with "dearmor failure" (CRYPT ARMOR, or CRYPT MEMORY when the
 *	buffer cannot be had).
 * Side effects:
 *	Sets the interpreter result.
 *----------------------------------------------------------------------
 */
int unarmor_result(Tcl_Interp *interp, const char *text)
{
    const std::size_t len = std::strlen(text);
    const std::size_t room = zcrypt::dearmor_room(len);
    zavi::obj_ref out;
    if (room > INT_MAX || !Tcl_AttemptSetObjLength(out.get(), static_cast<int>(room))) {
        return zavi::fail(interp, "dearmor failure", "CRYPT", "MEMORY");
    }
    auto *bytes = reinterpret_cast<unsigned char *>(Tcl_GetString(out.get()));
    if (zcrypt::dearmor_into(text, len, bytes) < 0) {
        return zavi::fail(interp, "dearmor failure", "CRYPT", "ARMOR");
    }
    const std::size_t n = std::strlen(reinterpret_cast<const char *>(bytes));
    if (zcrypt::utf_fixed_point(bytes, n)) {
        Tcl_SetObjLength(out.get(), static_cast<int>(n));
        Tcl_SetObjResult(interp, out.get());
    } else {
        zcrypt::utf_decoded_result(interp, bytes, n);
    }
    return TCL_OK;
}

/*
 *----------------------------------------------------------------------
 * crypt_words --
 *	The body of Tcl_CryptCmd: checks the words in order (count, integer, subcommand) and
 *	runs the subcommand.
 * Results:
 *	A completion code, with the result and, on failure, the error code set.
 * Side effects:
 *	Those of the subcommand.
 *----------------------------------------------------------------------
 */
int crypt_words(Tcl_Interp *interp, int argc, const char *argv[])
{
    if (argc <= 4) {
        Tcl_AppendResult(interp, argv[0], ": wrong # of arguments", nullptr);
        return zavi::set_code(interp, "TCL", "WRONGARGS");
    }
    int rounds = 0;
    if (Tcl_GetInt(interp, argv[3], &rounds) != TCL_OK) {
        return TCL_ERROR;
    }
    const char *sub = argv[1];
    const bool seal = std::strcmp(sub, "do") == 0;
    if (seal || std::strcmp(sub, "undo") == 0) {
        if (rounds < 0 || rounds > zcrypt::max_rounds) {
            static_assert(zcrypt::max_rounds == 16777214, "the message names the largest count");
            Tcl_AppendResult(interp, argv[0], ": round count must be from 0 to 16777214",
                             nullptr);
            return zavi::set_code(interp, "CRYPT", "ROUNDS");
        }
        // The pass phrase and the text to seal are keyed and sealed as real UTF-8, as
        // another program holding the same characters would have them.
        const zavi::real_utf8 key(argv[2]);
        if (!seal) {
            return zcrypt::Crypt(interp, key.data(), seal, rounds, argv[4]);
        }
        const zavi::real_utf8 text(argv[4]);
        return zcrypt::Crypt(interp, key.data(), seal, rounds, text.data());
    }
    if (std::strcmp(sub, "armor") == 0) {
        return zcrypt::armor_word(interp, argv[2], std::strlen(argv[2]));
    }
    if (std::strcmp(sub, "unarmor") == 0) {
        return unarmor_result(interp, argv[2]);
    }
    Tcl_AppendResult(interp, argv[0], ": unknown subcommand '", sub, "'.", nullptr);
    return zavi::set_code(interp, "TCL", "LOOKUP", "SUBCOMMAND", sub);
}

/*
 *----------------------------------------------------------------------
 * Tcl_CryptCmd --
 *	"Crypt do|undo|armor|unarmor word2 rounds word4": seals word4 under the pass phrase
 *	word2, unseals it, or turns word2 into armor text and back.  Word 3 must be an integer
 *	for every subcommand; do and undo also need it from 0 to max_rounds.  Further words
 *	are ignored.
 * Results:
 *	TCL_OK with the sealed text, text, armor text or decoded bytes, the last two as
 *	proper Tcl strings; TCL_ERROR with a message that starts with the invoked name for
 *	wrong use of the command, and an error code whose first word is CRYPT, or TCL for the
 *	interpreter library's own kinds of failure.
 * Side effects:
 *	Sets the interpreter result; may end the process (no memory for the key's copy, no
 *	random source).
 *----------------------------------------------------------------------
 */
int Tcl_CryptCmd(ClientData, Tcl_Interp *interp, int argc, const char *argv[])
{
    return zavi::guarded(interp, crypt_info, argv[0],
                         [&] { return crypt_words(interp, argc, argv); });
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
