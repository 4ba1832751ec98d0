#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace aula {

// The machine's own addresses, as text (IPv6 without brackets), with whether each is a loopback one.
struct MachineAddress {
    std::string text;
    bool v6;
    bool loopback;
    bool link_local;
};
std::vector<MachineAddress> machine_addresses();
// The machine's host name; empty when it has none.
std::string machine_name();
// What tells this machine from the others of a school: its machine id (a lab's machines, cloned from one
// image, often share a host name but not the id systemd gives each at its first start), else its host name.
std::string machine_identity();

// The one address the pupils are shown to open (its QR code): the first name the teacher gave, on the
// port the pupils reach (a proxy's own, when there is one, is left to the browser), or else the first of
// the addresses the pupils can reach, IPv4 first (as text, IPv6 in brackets), or 127.0.0.1 when none.
std::string pupils_address(const std::vector<std::string>& given_names, bool behind_proxy,
                           const std::vector<std::string>& reachable, unsigned short port);

// The names the page is served under: the addresses the server listens on, the machine's addresses, its
// host name, "localhost" and the names the teacher gives. A request naming anything else (a page of
// another site whose name was made to point here) is refused.
class HostNames {
  public:
    HostNames(const std::string& listening, const std::vector<std::string>& given);
    // The Host header's value, its port left aside.
    bool accepts(std::string_view host) const;

  private:
    std::vector<std::string> names_;  // lower case
};

// Whether a request's Origin is a page of the host it asks (its Host header): the server's own page.
bool same_origin(std::string_view origin, std::string_view host);

}  // namespace aula
