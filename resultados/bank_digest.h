#pragma once

#include <string_view>

#include "resultados/events.h"

namespace resultados {

// The bank a class plays, as its results name it: the file's own name (not the folders it sits in) and the
// SHA-256 of its bytes, so a report tells which version of a bank was played. The hash is left empty when
// the program was built without OpenSSL's libcrypto.
ClassStarted bank_played(std::string_view file_name, std::string_view bytes);

}  // namespace resultados
