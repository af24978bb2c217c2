// fatal.h -- the text-encryption package's way out of the process when it cannot go on.
#pragma once

namespace zcrypt {

[[noreturn]] void fatal(const char *message);

} // namespace zcrypt
