/*
 * Keeps the manual page in step with the program's own option table. It reads the page, cuts out
 * the OPCIONES section, and looks for a paragraph headed by each option that cli::opciones
 * returns. An option added without its paragraph fails here by name.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "cli/ordenes.h"

namespace {

// A file that cannot be opened gives an empty string, which the test reports together with the
// path.
std::string manual_page() {
    std::ifstream file(TRIVEL_MANUAL_PAGE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The manual page writes every hyphen of an option as "\-".
std::string as_troff(std::string_view option) {
    // Takes the name without its leading hyphens and adds them escaped: "a-b" becomes "\-\-a\-b".
    std::string out = "\\-\\-";
    for (char c : option) {
        if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

// Each option --help lists is described in the manual's OPCIONES: a paragraph (.TP) headed by it.
TEST(ManualPage, DescribesEveryOptionOfTheHelp) {
    const std::string page = manual_page();
    ASSERT_FALSE(page.empty()) << TRIVEL_MANUAL_PAGE;
    const std::size_t options = page.find("\n.SH OPCIONES");
    ASSERT_NE(options, std::string::npos);
    // The search for the next heading starts one character on, so as not to find OPCIONES itself.
    // If it is the last section, the huge length that results is cut by substr at the end of the
    // page.
    const std::string section = page.substr(options, page.find("\n.SH ", options + 1) - options);
    for (const cli::Opcion& opcion : cli::opciones()) {
        // Matches a bare .TP line; one with an indent after it would not be found.
        const std::string heading = "\n.TP\n";
        bool described = false;
        for (std::size_t at = section.find(heading); at != std::string::npos && !described;
             at = section.find(heading, at + 1)) {
            const std::size_t line = at + heading.size();
            // The line right after .TP is the paragraph's head; mentions of the option further
            // down do not count.
            const std::string head = section.substr(line, section.find('\n', line) - line);
            const std::string name = as_troff(opcion.larga);
            const std::size_t found = head.find(name);
            // "--clase" must not be taken for "--clases".
            described = found != std::string::npos &&
                        (found + name.size() == head.size() ||
                         std::string_view(" =,\"").find(head[found + name.size()]) != std::string_view::npos);
        }
        EXPECT_TRUE(described) << "--" << opcion.larga << " no está en el manual";
    }
}

}  // namespace
