/*
 * Works out the names and addresses this machine goes by, and uses them to judge the Host and
 * Origin of a request. HostNames gathers its list once, when it is built, so an address the
 * machine gains later is not in it. Names are lowercased both when stored and when looked up, and
 * compared without their port. The rest gives the address to show pupils and an identity for the
 * machine.
 */
#include "aula/host_names.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>

namespace aula {

namespace {

std::string lower(std::string_view text) {
    std::string lowered(text);
    // The parameter is unsigned because std::tolower is undefined for a negative char, which a
    // byte over 0x7F can be.
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lowered;
}

// "name:port", "1.2.3.4:port", "[::1]:port" or any of them without the port: the name alone.
std::string_view without_port(std::string_view host) {
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        return close == std::string_view::npos ? std::string_view{} : host.substr(1, close - 1);
    }
    if (host.find(':') != host.rfind(':')) return host;  // an IPv6 address without brackets: no port
    return host.substr(0, host.find(':'));
}

}  // namespace

// A given name comes first, then the first IPv4 address, then the first of whatever there is, and
// the loopback if there is nothing. Behind a proxy the port is left out of a given name: "aula" on
// 8080 is shown as "aula", not "aula:8080". The reachable addresses must not be empty strings, and
// IPv6 ones are told by their bracket.
std::string pupils_address(const std::vector<std::string>& given_names, bool behind_proxy,
                           const std::vector<std::string>& reachable, unsigned short port) {
    const std::string on_port = ":" + std::to_string(port);
    if (!given_names.empty()) return "http://" + given_names.front() + (behind_proxy ? "" : on_port) + "/";
    const auto v4 = std::find_if(reachable.begin(), reachable.end(),
                                 [](const std::string& address) { return address.front() != '['; });
    const std::string host =
        v4 != reachable.end() ? *v4 : (reachable.empty() ? std::string("127.0.0.1") : reachable.front());
    return "http://" + host + on_port + "/";
}

std::vector<MachineAddress> machine_addresses() {
    std::vector<MachineAddress> addresses;
    ifaddrs* list = nullptr;
    // A failure gives the same empty list as a machine with no addresses.
    if (::getifaddrs(&list) != 0) return addresses;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface may be listed with no address at all, so the pointer is tested before its
        // family is read.
        if (entry->ifa_addr == nullptr || (entry->ifa_flags & IFF_UP) == 0) continue;
        const int family = entry->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6) continue;
        const bool v6 = family == AF_INET6;
        char text[NI_MAXHOST];
        if (::getnameinfo(entry->ifa_addr, v6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in), text, sizeof text,
                          nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        std::string address = text;
        const bool link_local =
            v6 && IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6*>(entry->ifa_addr)->sin6_addr);
        // The zone after "%" names an interface of this machine and means nothing to another, so
        // it is cut off; the flag still marks the address as link-local.
        if (link_local) address = address.substr(0, address.find('%'));
        addresses.push_back({address, v6, (entry->ifa_flags & IFF_LOOPBACK) != 0, link_local});
    }
    ::freeifaddrs(list);
    return addresses;
}

HostNames::HostNames(const std::string& listening, const std::vector<std::string>& given) {
    names_ = {"localhost", lower(listening)};
    for (const std::string& name : given) names_.push_back(lower(name));
    for (const MachineAddress& address : machine_addresses()) names_.push_back(lower(address.text));
    if (const std::string full = lower(machine_name()); !full.empty()) {
        names_.push_back(full);
        // The short name as well as the full one, as a school's network may resolve either.
        if (full.find('.') != std::string::npos) names_.push_back(full.substr(0, full.find('.')));
    }
}

std::string machine_name() {
    // Zeroed and filled to one byte less than its size, so the name ends in a null even if it is
    // cut short.
    char name[256] = {};
    return ::gethostname(name, sizeof name - 1) == 0 ? std::string(name) : std::string();
}

std::string machine_identity() {
    std::ifstream file("/etc/machine-id");
    std::string id;
    std::getline(file, id);
    // A file that is absent or empty leaves id empty, which fails this test and falls back to the
    // host name.
    const bool well_formed = id.size() == 32 && std::all_of(id.begin(), id.end(), [](unsigned char c) {
                                 return std::isxdigit(c) != 0;
                             });
    return well_formed ? id : machine_name();
}

bool HostNames::accepts(std::string_view host) const {
    std::string_view name = without_port(host);
    if (name.ends_with('.')) name.remove_suffix(1);  // the root's dot: "aula.colegio.es."
    if (name.empty()) return false;
    const std::string wanted = lower(name);
    return std::find(names_.begin(), names_.end(), wanted) != names_.end();
}

// Either scheme will do, but the rest must match whole, port included: "Aula:8080" is the same as
// "aula:8080", while "aula" alone is not. An origin with another scheme, or "null", is refused.
bool same_origin(std::string_view origin, std::string_view host) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (!origin.starts_with(scheme)) continue;
        return !host.empty() && lower(origin.substr(scheme.size())) == lower(host);
    }
    return false;
}

}  // namespace aula
