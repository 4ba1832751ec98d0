/*
 * Stands in for the encoder without libqrencode: no text gets a code.
 */
#include "qr/qr_code.h"

namespace qr {

std::optional<Code> encode(std::string_view) { return std::nullopt; }

}  // namespace qr
