// tcl_interp.h -- the Tcl interpreters of the C++ test programs and fuzz targets (one helper
// makes them all), and small helpers to read an interpreter's result and error code, to turn
// hexadecimal text into bytes and to read bytes as the interpreter's utf-8 decoder does.
#pragma once

#include <tcl.h>

#include <cstdint>
#include <string>

// make_test_interp -- a new interpreter, Tcl's library found first (once per process); Tcl's
// own initialisation script is not run.
inline Tcl_Interp *make_test_interp()
{
    static const bool ready = (Tcl_FindExecutable(nullptr), true);
    (void)ready;
    return Tcl_CreateInterp();
}

struct tcl_interp {
    Tcl_Interp *ip;

    tcl_interp() : ip(make_test_interp()) {}
    ~tcl_interp() { Tcl_DeleteInterp(ip); }
    tcl_interp(const tcl_interp &) = delete;
    tcl_interp &operator=(const tcl_interp &) = delete;

    // The result's bytes, zero bytes included.
    std::string result() const
    {
        int len = 0;
        const char *s = Tcl_GetStringFromObj(Tcl_GetObjResult(ip), &len);
        return std::string(s, static_cast<std::size_t>(len));
    }

    // The error code that the last failure set, as the -errorcode return option gives it.
    std::string error_code() const { return error_code_of(ip); }

    static std::string error_code_of(Tcl_Interp *ip)
    {
        Tcl_Obj *options = Tcl_GetReturnOptions(ip, TCL_ERROR);
        Tcl_IncrRefCount(options);
        Tcl_Obj *key = Tcl_NewStringObj("-errorcode", -1);
        Tcl_IncrRefCount(key);
        Tcl_Obj *code = nullptr;
        Tcl_DictObjGet(nullptr, options, key, &code);
        std::string out = code != nullptr ? Tcl_GetString(code) : "";
        Tcl_DecrRefCount(key);
        Tcl_DecrRefCount(options);
        return out;
    }
};

inline std::string from_hex(const std::string &hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

// The bytes as the interpreter's utf-8 decoder reads them (Tcl_ExternalToUtfDString).
inline std::string utf8_decoded(const std::string &bytes)
{
    static const bool ready = (Tcl_FindExecutable(nullptr), true);
    (void)ready;
    Tcl_Encoding enc = Tcl_GetEncoding(nullptr, "utf-8");
    Tcl_DString ds;
    Tcl_ExternalToUtfDString(enc, bytes.data(), static_cast<int>(bytes.size()), &ds);
    std::string out(Tcl_DStringValue(&ds), static_cast<std::size_t>(Tcl_DStringLength(&ds)));
    Tcl_DStringFree(&ds);
    Tcl_FreeEncoding(enc);
    return out;
}
