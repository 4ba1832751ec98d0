#include <getopt.h>
#include <sys/socket.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "aula/classroom.h"
#include "console/page_device.h"
#include "console/terminal_device.h"
#include "trivel1.h"

// The classroom: --aula starts the server; --alumno-fd is how the server starts each pupil's quiz, with the
// page's device on the socket it inherited.
namespace {

int pupil(int socket) {
    try {
        console::PageDevice page(socket);
        console::attach(page);
        const int status = trivel1();
        page.end(status);
        return status;
    } catch (const console::PageClosed&) {
        return 1;
    }
}

// Only a socket that keeps message boundaries can be the page's: anything else is refused (-2).
int pupil_descriptor(const std::string& value) {
    int descriptor = -1;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), descriptor);
    int type = 0;
    socklen_t size = sizeof type;
    if (error != std::errc{} || end != value.data() + value.size() || descriptor < 3 ||
        getsockopt(descriptor, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET)
        return -2;
    return descriptor;
}

int usage(const std::string& problem) {
    std::fprintf(stderr,
                 "trivelmandusa: %s\nUso: trivelmandusa --aula [DIRECCIÓN:]PUERTO [--maximo N] [--preguntas "
                 "FICHERO]\n",
                 problem.c_str());
    return 2;
}

// The exit status when the command line asks for the classroom, -1 when it does not.
int classroom(int argc, char** argv) {
    enum { aula_option = 1000, maximo_option, preguntas_option, alumno_option };
    static const option options[] = {{"aula", required_argument, nullptr, aula_option},
                                     {"maximo", required_argument, nullptr, maximo_option},
                                     {"preguntas", required_argument, nullptr, preguntas_option},
                                     {"alumno-fd", required_argument, nullptr, alumno_option},
                                     {nullptr, 0, nullptr, 0}};
    aula::Options server;
    bool serve = false;
    int pupil_socket = -1;
    std::string problem;
    opterr = 0;
    for (int choice; (choice = getopt_long(argc, argv, "", options, nullptr)) != -1;) {
        const std::string value = optarg != nullptr ? optarg : "";
        if (choice == aula_option) {
            serve = true;
            problem = aula::parse_listen_address(value, server);
        } else if (choice == maximo_option) {
            problem = aula::parse_max_sessions(value, server);
        } else if (choice == preguntas_option) {
            server.questions = value;
        } else if (choice == alumno_option) {
            pupil_socket = pupil_descriptor(value);
        } else {
            problem = "opción desconocida o sin su valor: " + std::string(argv[optind - 1]);
        }
        if (!problem.empty()) return usage(problem);
    }
    if (optind < argc) return usage("sobra «" + std::string(argv[optind]) + "»");
    if (pupil_socket == -2) return usage("--alumno-fd es para uso interno del aula: no es su socket");
    if (pupil_socket >= 0) return pupil(pupil_socket);
    if (serve) return aula::serve(server);
    if (argc > 1) return usage("--maximo y --preguntas van con --aula");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const int status = classroom(argc, argv); status >= 0) return status;

    auto terminal = console::TerminalDevice::open();
    if (terminal == nullptr) {
        std::fputs(
            "trivelmandusa: necesita un terminal de al menos 80 x 25; "
            "la entrada y la salida estándar deben ser un terminal.\n",
            stderr);
        return 1;
    }
    console::attach(*terminal);
    std::exit(trivel1());
}
