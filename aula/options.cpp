#include <arpa/inet.h>

#include <charconv>

#include "aula/classroom.h"

namespace aula {

namespace {

bool parse_number(const std::string& text, long low, long high, long& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc{} && stop == end && value >= low && value <= high;
}

}  // namespace

std::string parse_listen_address(const std::string& text, Options& options) {
    std::string address = "127.0.0.1";
    std::string port = text;
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    long number = 0;
    if (!parse_number(port, 0, 65535, number))
        return "el puerto de --aula debe ser un número de 0 a 65535 (por ejemplo --aula 8080 o --aula "
               "0.0.0.0:8080)";
    unsigned char bytes[16];
    if (inet_pton(AF_INET, address.c_str(), bytes) != 1 && inet_pton(AF_INET6, address.c_str(), bytes) != 1)
        return "la dirección de --aula debe ser una dirección IP numérica de esta máquina, como 0.0.0.0 o "
               "192.168.1.10 (no «" +
               address + "»)";
    options.address = address;
    options.port = static_cast<unsigned short>(number);
    return {};
}

std::string parse_max_sessions(const std::string& text, Options& options) {
    long number = 0;
    if (!parse_number(text, 1, max_sessions_limit, number))
        return "--maximo debe ser un número de sesiones de 1 a " + std::to_string(max_sessions_limit);
    options.max_sessions = static_cast<int>(number);
    return {};
}

}  // namespace aula
