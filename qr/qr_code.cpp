#include "qr/qr_code.h"

#include <qrencode.h>

#include <memory>

namespace qr {

std::optional<Code> encode(std::string_view text) {
    const std::string terminated(text);
    // Medium correction: a code read off a screen, at an angle, across a room.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> code(
        QRcode_encodeString(terminated.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!code) return std::nullopt;
    const int size = code->width;
    std::vector<bool> dark(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < dark.size(); ++i) dark[i] = (code->data[i] & 1) != 0;
    return Code(size, std::move(dark));
}

}  // namespace qr
