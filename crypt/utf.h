// utf.h -- results that are proper Tcl strings: the bytes that unsealing and unarmoring give
// back reach the interpreter as they are when the interpreter's own utf-8 decoder would leave
// them unchanged, and through that decoder otherwise.
#pragma once

#include <tcl.h>

#include <cstddef>

namespace zcrypt {

// The bytes of a text seen so far, fed in pieces of any length: whether every one of them is
// a fixed point of the utf-8 decoder, and what the next byte must be to go on being one.
struct utf_scan {
    int need = 0;        // continuation bytes still due for the character under way
    int low = 0x80;      // the least and greatest value of the next continuation byte
    int high = 0xBF;
    bool broken = false; // a byte that the decoder would change has been seen
};

void utf_feed(utf_scan &scan, const unsigned char *bytes, std::size_t n);

// utf_fixed -- whether the scan saw only bytes the decoder leaves as they are, none cut short.
inline bool utf_fixed(const utf_scan &scan)
{
    return !scan.broken && scan.need == 0;
}

bool utf_fixed_point(const unsigned char *bytes, std::size_t n);

// A fresh string object whose buffer, room bytes long, is to hold plain text.  The buffer is
// asked of Tcl's attempt allocator, so that one that cannot be had fails the call instead of
// ending the process (ok() is false then); it is wiped when the holder goes, unless the
// object has become someone else's too (the interpreter result), whose value it then is.
// Shorten the object only: growing it would move the buffer.
class plain_obj {
public:
    explicit plain_obj(std::size_t room);
    ~plain_obj();
    plain_obj(const plain_obj &) = delete;
    plain_obj &operator=(const plain_obj &) = delete;

    bool ok() const { return ok_; }
    Tcl_Obj *get() const { return obj_; }
    unsigned char *bytes() const { return reinterpret_cast<unsigned char *>(obj_->bytes); }

private:
    Tcl_Obj *obj_;           // one reference, this holder's
    std::size_t room_;
    bool ok_;
};

void utf_decoded_result(Tcl_Interp *interp, const unsigned char *bytes, std::size_t n);

} // namespace zcrypt
