/*
 * Turns the text of the classroom's command-line options into checked values. The parse functions
 * that fill Options or Limits return an empty string on success or a Spanish message for the
 * teacher, and they store nothing until the whole text has passed, so a refused option leaves the
 * earlier value as it was. Numbers go through parse_number, the bounds in the messages through
 * grouped, and parse_named_limit looks up, checks and stores by the named_limits table.
 */
#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>
#include <variant>

#include "aula/classroom.h"

namespace aula {

namespace {

// True when the whole text is one number from low to high, both included. On failure value may
// already hold what was read, so callers pass a local and copy it afterwards.
template <typename Number>
bool parse_number(const std::string& text, Number low, Number high, Number& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // stop == end refuses trailing text such as "80x" or, for a whole number, "2.5". from_chars
    // also reads "nan" as a double, but that fails the comparisons.
    return error == std::errc{} && stop == end && value >= low && value <= high;
}

// A number as Spanish prose writes it: groups of three digits apart from five digits on (10 000).
std::string grouped(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    std::string digits = text;
    // Digits before the point, or the full length without one. For 86400 whole is 5, so a space
    // goes in at 2, giving "86 400"; 3600 has four digits and stays as it is, and so does 0.01,
    // where whole is 1.
    const std::size_t whole = std::min(digits.find('.'), digits.size());
    if (whole > 4)
        for (std::size_t at = whole; at > 3; at -= 3) digits.insert(at - 3, " ");
    return digits;
}

// Sixteen bytes hold an address of either family; they are thrown away, as what counts is whether
// the text parses. A host name fails, since inet_pton looks nothing up.
bool numeric_address(const std::string& address) {
    unsigned char bytes[16];
    return inet_pton(AF_INET, address.c_str(), bytes) == 1 ||
           inet_pton(AF_INET6, address.c_str(), bytes) == 1;
}

std::string parse_pupil_count(const std::string& text, const char* option, int& count) {
    long number = 0;
    if (!parse_number(text, 1L, long{max_sessions_limit}, number))
        return std::string(option) + " debe ser un número de alumnos de 1 a " + grouped(max_sessions_limit);
    count = static_cast<int>(number);
    return {};
}

// One row of «--limite»: the name typed before the «=», the unit for the message, the inclusive
// bounds, and a pointer to the member of Limits that takes the value.
struct NamedLimit {
    const char* name;
    const char* unit;
    double low;
    double high;
    std::variant<double Limits::*, int Limits::*, milliseconds Limits::*> field;  // times in seconds
};

const NamedLimit named_limits[] = {
    {"inactividad", "segundos sin pulsar ninguna tecla", 1, 86400, &Limits::idle_limit},
    {"teclas", "teclas por segundo", 0.01, 1000, &Limits::keys_per_second},
    {"rafaga", "teclas seguidas", 1, 1000, &Limits::key_burst},
    {"sesiones", "sesiones nuevas por segundo", 0.01, 1000, &Limits::sessions_per_second},
    {"sesiones-por-equipo", "sesiones nuevas por segundo desde un equipo", 0.01, 1000,
     &Limits::address_sessions_per_second},
    {"espera", "segundos que una conexión espera sin ser sesión", 1, 3600, &Limits::waiting_limit},
    {"conexiones", "conexiones que esperan", 1, max_sessions_limit, &Limits::waiting_connections},
    {"conexiones-por-equipo", "conexiones que esperan desde un equipo", 1, max_sessions_limit,
     &Limits::waiting_per_address},
    {"hilos", "hilos que llevan las sesiones; 0: según los núcleos", 0, 64, &Limits::io_threads},
};

}  // namespace

std::string parse_listen_address(const std::string& text, Options& options) {
    // A text without a colon is a port alone, and the classroom then listens on this machine only.
    std::string address = "127.0.0.1";
    std::string port = text;
    // The last colon parts address from port, since an IPv6 address has colons of its own:
    // "[::1]:8080" gives "::1" and "8080" once the brackets are off. ":8080" leaves the address
    // empty, which numeric_address refuses.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        address = text.substr(0, colon);
        port = text.substr(colon + 1);
        if (address.size() >= 2 && address.front() == '[' && address.back() == ']')
            address = address.substr(1, address.size() - 2);
    }
    long number = 0;
    if (!parse_number(port, 0L, 65535L, number))
        return "el puerto de «--aula» debe ser un número de 0 a 65 535 (por ejemplo, «--aula 8080» o "
               "«--aula 0.0.0.0:8080»)";
    if (!numeric_address(address))
        return "la dirección de «--aula» debe ser una dirección IP numérica de esta máquina, como 0.0.0.0 "
               "o 192.168.1.10 (no «" +
               address + "»)";
    options.address = address;
    options.port = static_cast<unsigned short>(number);
    return {};
}

std::string parse_max_sessions(const std::string& text, Options& options) {
    return parse_pupil_count(text, "«--maximo»", options.limits.max_sessions);
}

std::string parse_sessions_per_address(const std::string& text, Options& options) {
    return parse_pupil_count(text, "«--por-equipo»", options.limits.sessions_per_address);
}

std::string parse_proxy(const std::string& text, Options& options) {
    if (!numeric_address(text))
        return "«--proxy» lleva la dirección IP numérica del proxy, como 127.0.0.1 (no «" + text + "»)";
    options.proxies.push_back(text);
    return {};
}

std::string parse_host_name(const std::string& text, Options& options) {
    // The empty test comes first, as front() needs a character. 253 is the longest a DNS name can
    // be written.
    const bool valid = !text.empty() && text.size() <= 253 && text.front() != '-' && text.front() != '.' &&
                       std::all_of(text.begin(), text.end(), [](unsigned char c) {
                           return std::isalnum(c) != 0 || c == '-' || c == '.';
                       });
    if (!valid)
        return "«--nombre» lleva un nombre de máquina, como aula.colegio.es (letras, cifras, «-» y «.»; no "
               "«" +
               text + "»)";
    std::string name = text;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    options.host_names.push_back(name);
    return {};
}

std::string parse_named_limit(const std::string& text, Limits& limits) {
    const std::size_t equals = text.find('=');
    const std::string name = text.substr(0, equals);
    const auto known = std::find_if(std::begin(named_limits), std::end(named_limits),
                                    [&](const NamedLimit& limit) { return name == limit.name; });
    if (equals == std::string::npos || known == std::end(named_limits)) {
        std::string names;
        for (const NamedLimit& limit : named_limits)
            names += std::string(names.empty() ? "" : ", ") + limit.name;
        return "«--limite» lleva NOMBRE=VALOR, por ejemplo, «--limite inactividad=600»; los nombres son " +
               names;
    }
    const std::string value = text.substr(equals + 1);
    // The type of the field chooses how the value is read: an int takes whole digits, so
    // "rafaga=2.5" is refused, while "teclas=2.5" passes. Times are read as doubles too.
    const bool whole = std::holds_alternative<int Limits::*>(known->field);
    double number = 0;
    long count = 0;
    if (whole ? !parse_number(value, static_cast<long>(known->low), static_cast<long>(known->high), count)
              : !parse_number(value, known->low, known->high, number))
        return "el límite «" + name + "» debe ser un número de " + grouped(known->low) + " a " +
               grouped(known->high) + " (" + known->unit + "), no «" + value + "»";
    // visit calls the lambda with whichever member pointer the row holds, and the branch is chosen
    // at compile time. A type that is neither int nor double is taken as a time: "inactividad=1.5"
    // stores 1500 ms.
    std::visit(
        [&](auto field) {
            using Field = std::remove_reference_t<decltype(limits.*field)>;
            if constexpr (std::is_same_v<Field, int>)
                limits.*field = static_cast<int>(count);
            else if constexpr (std::is_same_v<Field, double>)
                limits.*field = number;
            else
                limits.*field = milliseconds(std::lround(number * 1000));
        },
        known->field);
    return {};
}

}  // namespace aula
