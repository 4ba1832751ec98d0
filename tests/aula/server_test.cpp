#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "aula/beast.h"
#include "classroom_server.h"
#include "page_screen.h"

namespace {

using namespace aula::names;

std::string program;  // the program under test, from the command line

// Each new connection comes from a loopback address of its own, as the computers of a class would,
// unless the address is given.
net::ip::address_v4 next_address() {
    static unsigned counter = 0;
    return net::ip::address_v4((127u << 24) | (1u << 16) | (1 + counter++ % 60000));
}

tcp::socket connect(net::io_context& io, unsigned short port, net::ip::address_v4 from = next_address()) {
    tcp::socket socket(io);
    socket.open(tcp::v4());
    socket.bind(tcp::endpoint(from, 0));
    socket.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    const timeval limit{5, 0};  // every read bounded by a few seconds
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    return socket;
}

http::response<http::string_body> get(unsigned short port, http::verb method, const std::string& target,
                                      const std::vector<std::pair<std::string, std::string>>& headers = {},
                                      net::ip::address_v4 from = next_address()) {
    net::io_context io;
    tcp::socket socket = connect(io, port, from);
    http::request<http::empty_body> request(method, target, 11);
    request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
    for (const auto& [name, value] : headers) request.set(name, value);
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    return response;
}

// A page: one WebSocket session, with the screen it has been sent.
class Page {
  public:
    // Says who the pupil is, as the page does first: the token of a quiz to come back to, or a name.
    explicit Page(unsigned short port, const std::string& name = next_name(), const std::string& token = "")
        : ws_(connect(io_, port)) {
        const std::string host = "127.0.0.1:" + std::to_string(port);
        ws_.set_option(websocket::stream_base::decorator([host](websocket::request_type& request) {
            request.set(http::field::origin, "http://" + host);
        }));
        ws_.handshake(host, "/sesion");
        ws_.text(true);
        ws_.write(net::buffer(token + "\n" + name));
        const std::optional<std::string> answer = next();
        if (!answer || answer->empty()) return;
        if ((*answer)[0] == '\x08') {
            token_ = answer->substr(1, answer->find('\n') - 1);
            name_ = answer->substr(answer->find('\n') + 1);
        } else if ((*answer)[0] == '\x09') {
            refusal_ = answer->substr(1);
        } else {
            first_ = answer;
        }
    }

    static std::string next_name() {
        static int count = 0;
        return "Alumno " + std::to_string(++count);
    }
    const std::string& token() const { return token_; }
    const std::string& name() const { return name_; }
    const std::string& refusal() const { return refusal_; }

    // The next message, or nothing once the session is closed (or after five seconds of silence).
    std::optional<std::string> next() {
        if (first_) return std::exchange(first_, std::nullopt);
        beast::flat_buffer buffer;
        beast::error_code error;
        ws_.read(buffer, error);
        if (error) return std::nullopt;
        return take(buffer);
    }
    // Reads until a message of that kind; false if the session closed first.
    bool next_of_kind(char kind) {
        while (const auto message = next())
            if (!message->empty() && (*message)[0] == kind) return true;
        return false;
    }
    void key(const std::string& bytes) { ws_.write(net::buffer(bytes)); }
    void send_binary(const std::string& bytes) {
        ws_.binary(true);
        beast::error_code ignored;
        ws_.write(net::buffer(bytes), ignored);
        ws_.binary(false);
    }
    void send_text(const std::string& bytes) {
        beast::error_code ignored;
        ws_.write(net::buffer(bytes), ignored);
    }
    // Reads until the server has been silent for a moment; the page is done with after that.
    void settle() {
        for (;;) {
            beast::flat_buffer buffer;
            std::optional<beast::error_code> read;
            ws_.async_read(buffer, [&](beast::error_code error, std::size_t) { read = error; });
            io_.restart();
            io_.run_for(std::chrono::milliseconds(400));
            if (!read) {
                beast::get_lowest_layer(ws_).cancel();
                io_.restart();
                io_.run();
                return;
            }
            if (*read) return;
            take(buffer);
        }
    }
    pid_t pupil(const ClassroomServer& server) const { return server.pupils().at(0); }
    int close_code() const { return ws_.reason().code; }
    void close() { ws_.close(websocket::close_code::normal); }
    void drop() { beast::get_lowest_layer(ws_).close(); }

    std::string row(int r) const { return screen_.row(r); }
    std::uint8_t attribute(int r, int c) const { return screen_.attribute(r, c); }
    const std::vector<std::string>& tones() const { return tones_; }

  private:
    std::string take(const beast::flat_buffer& buffer) {
        std::string message = beast::buffers_to_string(buffer.data());
        if (!message.empty() && message[0] == '\x02') screen_.apply(message);
        if (!message.empty() && message[0] == '\x04') tones_.push_back(message);
        return message;
    }

    net::io_context io_;
    websocket::stream<tcp::socket> ws_;
    PageScreen screen_;
    std::vector<std::string> tones_;
    std::string token_;
    std::string name_;
    std::string refusal_;
    std::optional<std::string> first_;  // what came instead of an admission (the room full)
};

// The key printed at start, from the teacher's line of the server's output.
std::string teacher_key(const ClassroomServer& server) {
    const std::string marker = "/profesor#clave=";
    const std::size_t at = server.output().find(marker);
    if (at == std::string::npos) return {};
    return server.output().substr(at + marker.size(), 32);
}

TEST(ClassroomServer, ServesThePageAndNothingElse) {
    ClassroomServer server(program);
    ASSERT_NE(server.port(), 0) << server.output();
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    const auto page = get(server.port(), http::verb::get, "/");
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_EQ(page[http::field::content_type], "text/html; charset=utf-8");
    EXPECT_NE(page.body().find("pantalla"), std::string::npos);

    struct Case {
        http::verb method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        http::status status;
    };
    const std::vector<std::pair<std::string, std::string>> upgrade = {
        {"Connection", "Upgrade"},
        {"Upgrade", "websocket"},
        {"Sec-WebSocket-Version", "13"},
        {"Sec-WebSocket-Key", "dGhlIHNhbXBsZSBub25jZQ=="}};
    auto with = [&](std::string origin_value) {
        auto headers = upgrade;
        headers.emplace_back("Origin", std::move(origin_value));
        return headers;
    };
    const Case cases[] = {
        {http::verb::get, "/?recargar=1", {}, http::status::ok},
        {http::verb::get, "/index.html", {}, http::status::not_found},
        {http::verb::get, "/../../etc/passwd", {}, http::status::not_found},
        {http::verb::get, "/CMakeLists.txt", {}, http::status::not_found},
        {http::verb::post, "/", {}, http::status::method_not_allowed},
        {http::verb::head, "/", {}, http::status::method_not_allowed},
        {http::verb::get, "/sesion", {}, http::status::upgrade_required},
        {http::verb::get, "/sesion", with("http://otro.example:80"), http::status::forbidden},
        {http::verb::get, "/sesion", upgrade, http::status::forbidden},
        {http::verb::get, "/sesion", with(origin + ".example"), http::status::forbidden},
    };
    for (const Case& c : cases) {
        const auto response = get(server.port(), c.method, c.target, c.headers);
        EXPECT_EQ(response.result(), c.status) << c.method << " " << c.target;
    }
    EXPECT_TRUE(server.pupils().empty()) << "no quiz was started";
}

TEST(ClassroomServer, APupilPlaysTheWholeQuizAndHearsTheWrongAnswer) {
    ClassroomServer server(program);
    Page page(server.port());
    const auto hello = page.next();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->substr(0, 2), std::string("\x01\x02"));
    EXPECT_EQ(hello->size(), 562u);
    ASSERT_TRUE(page.next_of_kind('\x02'));
    for (int i = 0; i < 20 && page.row(11).find("TRIVELMANDUSA_1") == std::string::npos; ++i) page.next();
    EXPECT_NE(page.row(11).find("TRIVELMANDUSA_1"), std::string::npos);
    EXPECT_EQ(page.attribute(11, 40), 0x1E) << "yellow on blue";
    ASSERT_TRUE(server.wait_for_pupils(1));
    // Nothing of the server's reaches the quiz: no environment, no descriptor but its own socket.
    const std::string pupil = "/proc/" + std::to_string(server.pupils()[0]);
    std::ifstream environment(pupil + "/environ");
    EXPECT_EQ(environment.peek(), std::ifstream::traits_type::eof());
    std::vector<std::string> descriptors;
    DIR* listing = ::opendir((pupil + "/fd").c_str());
    ASSERT_NE(listing, nullptr);
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.') descriptors.emplace_back(entry->d_name);
    ::closedir(listing);
    std::sort(descriptors.begin(), descriptors.end());
    EXPECT_EQ(descriptors, (std::vector<std::string>{"0", "1", "2", "3"}));
    char target[256] = {};
    ASSERT_GT(::readlink((pupil + "/fd/0").c_str(), target, sizeof target - 1), 0);
    EXPECT_STREQ(target, "/dev/null");

    // The menu, the Iberian Peninsula topic, a wrong answer and the right one, skip twice, back, out.
    for (const char* key : {"c", "2", "3", "\x1b[B", "\r", "\r", "c", "\x1b", "\x1b", "c", "\x1b"})
        page.key(key);
    ASSERT_TRUE(page.next_of_kind('\x05'));
    EXPECT_FALSE(page.next()) << "ended is the last message";
    EXPECT_EQ(page.close_code(), 1000);
    // The start-up tone, then the wrong answer's: 100 Hz for 100 ms and for 50 ms.
    const std::vector<std::string> tones = {std::string("\x04\x64\x00\x64\x00", 5),
                                            std::string("\x04\x64\x00\x32\x00", 5)};
    EXPECT_EQ(page.tones(), tones);
    EXPECT_TRUE(server.wait_for_pupils(0));
}

// The teacher's bank, named relative to where the server was started, reaches every pupil and is the bank
// of the class's record, by its file's name and the digest of its bytes; a bad one keeps the classroom from
// opening at all.
TEST(ClassroomServer, EveryPupilPlaysTheTeachersBankAndABadBankOpensNoClassroom) {
    const std::string bank = "banco_del_aula_" + std::to_string(::getpid()) + ".gift";
    std::ofstream(bank) << "$CATEGORY: Ciencia/Planetas\n\n¿El planeta rojo? {=Marte ~Venus}\n";
    {
        // A class of its own: without a name, every server started in the same minute is one class.
        ClassroomServer server(program, {"--preguntas", "./" + bank, "--clase", bank});
        Page page(server.port());
        page.key("c");
        for (int i = 0; i < 40 && page.row(2).find("1.Ciencia") == std::string::npos; ++i) page.next();
        EXPECT_NE(page.row(2).find("1.Ciencia"), std::string::npos) << page.row(2);
        EXPECT_NE(server.output().find("Preguntas de ./" + bank + ": 1 categoría, 1 tema, 1 pregunta\n"),
                  std::string::npos)
            << server.output();
        const std::string classes =
            get(server.port(), http::verb::get, "/profesor/clases", {{"X-Clave", teacher_key(server)}})
                .body();
        const std::string digest = TRIVEL_HAS_LIBCRYPTO ? "[0-9a-f]{64}" : "";
        EXPECT_TRUE(std::regex_search(
            classes, std::regex("\"banco\":\"" + bank + "\",\"sha256\":\"" + digest + "\",\"esta\":true")))
            << classes;
    }
    std::ofstream(bank) << "$CATEGORY: Ciencia/Planetas\n\n¿Cuál? {~Marte ~Venus}\n";
    ClassroomServer refused(program, {"--preguntas", bank});
    EXPECT_EQ(refused.stop(SIGTERM), 1);
    EXPECT_EQ(refused.output().find("Aula abierta"), std::string::npos) << refused.output();
    std::remove(bank.c_str());
}

TEST(ClassroomServer, EachPageHasItsOwnQuizAndADroppedOneComesBackToItWithItsToken) {
    ClassroomServer server(program);
    Page first(server.port(), "Ana");
    Page second(server.port(), "Bea");
    ASSERT_FALSE(second.token().empty());
    EXPECT_NE(first.token(), second.token());
    ASSERT_TRUE(first.next_of_kind('\x03'));
    ASSERT_TRUE(second.next_of_kind('\x03'));
    ASSERT_TRUE(server.wait_for_pupils(2));
    const std::vector<pid_t> both = server.pupils();

    second.key("c");
    while (second.row(0).find("EJERCICIOS") == std::string::npos) ASSERT_TRUE(second.next());
    ASSERT_TRUE(second.next_of_kind('\x03'));
    second.drop();
    // Its quiz waits for it, and its name is still taken meanwhile, however it is spelt.
    EXPECT_EQ(Page(server.port(), "  bea ").refusal(), "Ese nombre ya está en el aula");
    EXPECT_EQ(Page(server.port(), "Bea", "0123456789abcdef0123456789abcdef").refusal(),
              "Ese nombre ya está en el aula");
    EXPECT_EQ(server.pupils(), both);

    Page back(server.port(), "", second.token());
    EXPECT_EQ(back.token(), second.token());
    EXPECT_EQ(back.name(), "Bea");
    const auto hello = back.next();
    ASSERT_TRUE(hello);
    EXPECT_EQ((*hello)[0], '\x01') << "a page that comes back is greeted first, as a new one";
    ASSERT_TRUE(back.next_of_kind('\x03'));
    for (int r = 0; r < 25; ++r) EXPECT_EQ(back.row(r), second.row(r)) << "row " << r;
    EXPECT_EQ(server.pupils(), both);
    back.key("\x1b");
    EXPECT_TRUE(back.next_of_kind('\x05'));
    first.key("c");
    first.key("\x1b");
    EXPECT_TRUE(first.next_of_kind('\x05'));
    EXPECT_TRUE(server.wait_for_pupils(0));
    EXPECT_TRUE(server.read_until([&] { return server.output().find("terminadas: 2") != std::string::npos; }))
        << server.output();
}

TEST(ClassroomServer, ANameIsCheckedAgainByTheServerAndAgainstTheList) {
    const std::string list = "lista_" + std::to_string(::getpid()) + ".txt";
    std::ofstream(list) << "José Pérez\nAna\n";
    ClassroomServer server(program, {"--lista", list});
    struct Case {
        std::string typed;
        std::string refusal;
    };
    const Case cases[] = {
        {"   ", "Escriba un nombre"},
        {"Ana<script>", "El nombre solo puede llevar letras, cifras, espacios y los signos . - ' (no «<»)"},
        {std::string(31, 'a'), "El nombre tiene más de 30 caracteres"},
        {"Luis", "Ese nombre no está en la lista de la clase"},
    };
    for (const Case& c : cases) {
        Page page(server.port(), c.typed);
        EXPECT_EQ(page.refusal(), c.refusal) << c.typed;
        EXPECT_FALSE(page.next()) << c.typed;
        EXPECT_EQ(page.close_code(), 1000) << c.typed;
    }
    EXPECT_TRUE(server.pupils().empty());
    Page listed(server.port(), "jose  perez");
    EXPECT_EQ(listed.name(), "José Pérez") << "recorded as the list spells it";
    EXPECT_TRUE(server.read_until([&] {
        return server.output().find("No entra «Luis»") != std::string::npos;
    })) << server.output();
    EXPECT_NE(server.output().find("Entra «José Pérez»"), std::string::npos) << server.output();
    const auto offered = get(server.port(), http::verb::get, "/lista");
    EXPECT_EQ(offered.body(), "[\"José Pérez\",\"Ana\"]");
    std::remove(list.c_str());
}

TEST(ClassroomServer, TheTeachersPageNeedsTheKeyShowsTheClassAndExpels) {
    ClassroomServer server(program, {"--sin-resultados"});
    const std::string key = teacher_key(server);
    ASSERT_EQ(key.size(), 32u) << server.output();
    EXPECT_EQ(get(server.port(), http::verb::get, "/profesor/estado").result(), http::status::unauthorized);
    const auto page = get(server.port(), http::verb::get, "/profesor");
    EXPECT_EQ(page.result(), http::status::ok);
    EXPECT_EQ(page.body().find(key), std::string::npos);

    Page pupil(server.port(), "Ana");
    ASSERT_TRUE(pupil.next_of_kind('\x03'));
    // The menu, a topic, and a wrong answer to its first question.
    for (const char* k : {"c", "2", "3", "\x1b[B", "\r"}) pupil.key(k);
    std::string state;
    for (int i = 0; i < 100 && state.find("\"errores\":1") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        state = get(server.port(), http::verb::get, "/profesor/estado", {{"X-Clave", key}}).body();
    }
    EXPECT_NE(state.find("{\"nombre\":\"Ana\",\"conectado\":true"), std::string::npos) << state;
    EXPECT_NE(state.find("\"errores\":1"), std::string::npos) << state;
    EXPECT_NE(state.find("\"vistas\":1"), std::string::npos) << state;

    const auto expelled =
        get(server.port(), http::verb::post, "/profesor/expulsar?alumno=Ana", {{"X-Clave", key}});
    EXPECT_EQ(expelled.result(), http::status::no_content);
    EXPECT_TRUE(pupil.next_of_kind('\x0A'));
    EXPECT_FALSE(pupil.next());
    EXPECT_EQ(Page(server.port(), "ana").refusal(), "Ese nombre ya no puede entrar en esta clase");
    EXPECT_TRUE(server.wait_for_pupils(0));

    // Ten wrong keys a minute from one address, then not even the right one is looked at; another address
    // is still let in.
    const auto one = next_address();
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(
            get(server.port(), http::verb::get, "/profesor/estado", {{"X-Clave", "mala"}}, one).result(),
            http::status::unauthorized);
    EXPECT_EQ(get(server.port(), http::verb::get, "/profesor/estado", {{"X-Clave", key}}).result(),
              http::status::ok);
    EXPECT_EQ(get(server.port(), http::verb::get, "/profesor/estado", {{"X-Clave", key}}, one).result(),
              http::status::too_many_requests);
}

TEST(ClassroomServer, PastTheMaximumThePageIsToldTheRoomIsFull) {
    ClassroomServer server(program, {"--maximo", "1"});
    Page first(server.port());
    ASSERT_TRUE(first.next());
    Page second(server.port());
    EXPECT_EQ(second.next(), std::string("\x06"));
    EXPECT_FALSE(second.next());
    EXPECT_EQ(second.close_code(), 1000);
    EXPECT_TRUE(server.wait_for_pupils(1));
}

TEST(ClassroomServer, ABadMessageEndsThatSessionOnly) {
    ClassroomServer server(program);
    Page good(server.port());
    ASSERT_TRUE(good.next());
    struct Case {
        const char* what;
        void (*send)(Page&);
        int code;
    };
    const Case cases[] = {
        {"binary", [](Page& p) { p.send_binary("c"); }, 1008},
        {"empty", [](Page& p) { p.send_text(""); }, 1008},
        {"too long", [](Page& p) { p.send_text("ccccccccc"); }, 1009},
        {"invalid UTF-8", [](Page& p) { p.send_text("\xC3("); }, 1007},
        {"huge", [](Page& p) { p.send_text(std::string(1 << 20, 'c')); }, -1},
    };
    for (const Case& c : cases) {
        Page bad(server.port());
        ASSERT_TRUE(bad.next()) << c.what;
        c.send(bad);
        while (bad.next()) {
        }
        // A huge message is cut off mid-write: the client may see the connection reset, not the close.
        if (c.code >= 0) {
            EXPECT_EQ(bad.close_code(), c.code) << c.what;
        }
        EXPECT_TRUE(server.wait_for_pupils(1)) << c.what;
    }
    good.key("c");
    while (good.row(0).find("EJERCICIOS") == std::string::npos) ASSERT_TRUE(good.next());
}

TEST(ClassroomServer, APageWithoutKeysIsClosedAfterTheIdleLimit) {
    ClassroomServer server(program, {"--limite", "inactividad=1"});
    Page page(server.port());
    const auto opened = std::chrono::steady_clock::now();
    EXPECT_FALSE(page.next_of_kind('\x05')) << "closed without ended";
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(900));
    EXPECT_EQ(page.close_code(), 1000);
    EXPECT_TRUE(server.wait_for_pupils(0));
}

// c, 2 and 3 typed at once reach a question (as the load benchmark plays them); past the burst, 3 is lost.
TEST(ClassroomServer, KeysPastTheRateAreDroppedAndTheSessionGoesOn) {
    ClassroomServer server(program, {"--limite", "rafaga=2", "--limite", "teclas=0.01"});
    Page page(server.port());
    for (const char* key : {"c", "2", "3"}) page.key(key);
    while (page.row(0).find("EJERCICIOS") == std::string::npos) ASSERT_TRUE(page.next());
    page.settle();
    EXPECT_EQ(page.row(2).find("TEMA"), std::string::npos) << page.row(2);
    EXPECT_EQ(server.pupils().size(), 1u);
}

TEST(ClassroomServer, APupilProcessThatCrashesClosesItsSessionAsAnInternalError) {
    ClassroomServer server(program);
    Page page(server.port());
    ASSERT_TRUE(page.next_of_kind('\x03'));
    ASSERT_TRUE(server.wait_for_pupils(1));
    ::kill(page.pupil(server), SIGSEGV);
    EXPECT_FALSE(page.next_of_kind('\x05'));
    EXPECT_EQ(page.close_code(), 1011);
    EXPECT_TRUE(server.read_until(
        [&] { return server.output().find("ha terminado sin acabar") != std::string::npos; }));
}

TEST(ClassroomServer, SigtermEndsEverySessionThenTheServer) {
    ClassroomServer server(program);
    Page first(server.port());
    Page second(server.port());
    ASSERT_TRUE(first.next());
    ASSERT_TRUE(second.next());
    ASSERT_TRUE(server.wait_for_pupils(2));
    const std::vector<pid_t> pupils = server.pupils();
    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_NE(server.output().find("Aula cerrada"), std::string::npos) << server.output();
    for (const pid_t pupil : pupils) EXPECT_NE(::kill(pupil, 0), 0) << "pupil " << pupil << " still runs";
    EXPECT_FALSE(first.next_of_kind('\x05'));
    EXPECT_EQ(first.close_code(), 1001);
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROGRAM\n", argv[0]);
        return 2;
    }
    program = argv[1];
    // Whatever the classroom records goes to a folder of the tests' own.
    char folder[] = "/tmp/aula_pruebas_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 2;
    ::setenv("XDG_DATA_HOME", folder, 1);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return status;
}
