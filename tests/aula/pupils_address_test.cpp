/*
 * Checks the address that pupils are told to open and the QR code that shows it. The address
 * depends on the names given, the proxy and the machine's own addresses; the code is measured as
 * terminal lines and as SVG.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "aula/host_names.h"
#include "qr/qr_code.h"

namespace {

TEST(PupilsAddress, IsTheTeachersNameElseTheMachinesFirstIpv4) {
    const struct {
        const char* what;
        std::vector<std::string> names;
        bool proxy;
        std::vector<std::string> reachable;
        const char* expected;
    } cases[] = {
        {"the first name given, on the server's port",
         {"aula.local", "otro"},
         false,
         {"10.0.0.5"},
         "http://aula.local:8080/"},
        {"behind a proxy, on the proxy's own port",
         {"aula.colegio.example"},
         true,
         {"10.0.0.5"},
         "http://aula.colegio.example/"},
        {"IPv4 before IPv6",
         {},
         false,
         {"[fd00::5]", "192.168.1.10", "10.0.0.5"},
         "http://192.168.1.10:8080/"},
        {"IPv6 when it is all there is", {}, false, {"[fd00::5]"}, "http://[fd00::5]:8080/"},
        {"the machine itself when no other address exists", {}, false, {}, "http://127.0.0.1:8080/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(aula::pupils_address(c.names, c.proxy, c.reachable, 8080), c.expected) << c.what;
}

// The picture's size follows the code's modules and its quiet zone; a code wider than the console is not
// drawn there at all rather than cut.
TEST(QrCode, TerminalLinesFitTheirColumnsOrAreNone) {
    const auto code = qr::encode("http://192.168.1.10:8080/");
    if (!code) GTEST_SKIP() << "built without libqrencode";
    const int side = code->size() + 2 * qr::quiet_zone;
    // Each line of text shows two rows of modules, rounded up as the side is odd: a side of 33
    // takes 17 lines.
    EXPECT_EQ(qr::terminal_lines(*code, 80).size(), static_cast<std::size_t>((side + 1) / 2));
    // One column too few must give no lines.
    EXPECT_TRUE(qr::terminal_lines(*code, side - 1).empty());
    EXPECT_NE(qr::svg(*code).find("viewBox=\"0 0 " + std::to_string(side) + " " + std::to_string(side)),
              std::string::npos);
}

}  // namespace
