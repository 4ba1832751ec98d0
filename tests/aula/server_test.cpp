#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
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

std::string program;        // the program under test, from the command line
std::string pupil_program;  // and the program it starts for every pupil

// Each new connection comes from a loopback address of its own, as the computers of a class would,
// unless the address is given.
net::ip::address_v4 next_address() {
    static std::atomic<unsigned> counter = 0;  // pages are opened from several threads at once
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
    http::response_parser<http::string_body> response;
    response.skip(method == http::verb::head);  // a HEAD's answer has its length but no body
    http::read(socket, buffer, response);
    return response.release();
}

// Writes the bytes as they are and reads all the server answers until it closes.
std::string raw(unsigned short port, const std::string& bytes, net::ip::address_v4 from = next_address()) {
    net::io_context io;
    tcp::socket socket = connect(io, port, from);
    net::write(socket, net::buffer(bytes));
    std::string answer;
    beast::error_code error;
    char chunk[4096];
    while (!error) answer.append(chunk, socket.read_some(net::buffer(chunk), error));
    return answer;
}

std::string status_line(const std::string& answer) { return answer.substr(0, answer.find('\r')); }

// A page: one WebSocket session, with the screen it has been sent.
class Page {
  public:
    // The computer a page comes from (one of its own unless given) and, through a proxy, the client the
    // proxy names.
    struct From {
        From(net::ip::address_v4 computer = next_address(), std::string forwarded = {})
            : address(computer), forwarded_for(std::move(forwarded)) {}
        net::ip::address_v4 address;
        std::string forwarded_for;
    };

    // Says who the pupil is, as the page does first: the token of a quiz to come back to, or a name.
    explicit Page(unsigned short port, const std::string& name = next_name(), const std::string& token = "",
                  const From& from = {})
        : ws_(connect(io_, port, from.address)) {
        const std::string forwarded = from.forwarded_for;
        const std::string host = "127.0.0.1:" + std::to_string(port);
        ws_.set_option(websocket::stream_base::decorator([host, forwarded](websocket::request_type& request) {
            request.set(http::field::origin, "http://" + host);
            if (!forwarded.empty()) request.set("X-Forwarded-For", forwarded);
        }));
        ws_.handshake(host, "/sesion");
        ws_.text(true);
        ws_.write(net::buffer(token + "\n" + name));
        const std::optional<std::string> answer = next();
        if (!answer || answer->empty()) return;
        if ((*answer)[0] == '\x08') {
            // [0x08] token "\n" name "\n" class
            const std::size_t name_at = answer->find('\n') + 1;
            token_ = answer->substr(1, name_at - 2);
            name_ = answer->substr(name_at, answer->find('\n', name_at) - name_at);
        } else if ((*answer)[0] == '\x09') {
            refusal_ = answer->substr(1);
        } else {
            first_ = answer;
        }
    }
    Page(unsigned short port, const From& from) : Page(port, next_name(), "", from) {}
    // Admitted to a quiz, not told the room is full.
    bool has_session() const { return !token_.empty(); }

    static std::string next_name() {
        static std::atomic<int> count = 0;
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
    // Reads until the quiz says what it shows, as it does once it waits for a key: all it drew before has
    // come. False if the session closed first.
    bool next_said() {
        while (!said_)
            if (!next()) return false;
        return true;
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
        said_ =
            !message.empty() && (message[0] == '\x07' || (message[0] == '\x02' && !screen_.said().empty()));
        if (!message.empty() && message[0] == '\x04') tones_.push_back(message);
        return message;
    }

    net::io_context io_;
    websocket::stream<tcp::socket> ws_;
    PageScreen screen_;
    std::vector<std::string> tones_;
    bool said_ = false;  // the last message said something
    std::string token_;
    std::string name_;
    std::string refusal_;
    std::optional<std::string> first_;  // what came instead of an admission (the room full)
};

// The key printed at start, from the teacher's line of the server's output.
// The key on the server's "Página del profesorado:" line, which may come in a later write than the line with
// the port.
std::string teacher_key(ClassroomServer& server) {
    const std::string marker = "/profesor#clave=";
    const auto whole = [&] {
        const std::size_t at = server.output().find(marker);
        return at != std::string::npos && server.output().size() >= at + marker.size() + 32;
    };
    if (!server.read_until(whole)) return {};
    return server.output().substr(server.output().find(marker) + marker.size(), 32);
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
        {http::verb::delete_, "/", {}, http::status::method_not_allowed},
        {http::verb::get, "/", {{"Host", "otro.example:80"}}, http::status::misdirected_request},
        {http::verb::get, "/", {{"Host", "127.0.0.1.example"}}, http::status::misdirected_request},
        {http::verb::get, "/", {{"Host", "LOCALHOST."}}, http::status::ok},
        {http::verb::get,
         "/sesion",
         {{"Host", "otro.example"}, {"Origin", "http://otro.example"}},
         http::status::misdirected_request},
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

    const auto head = get(server.port(), http::verb::head, "/");
    EXPECT_EQ(head.result(), http::status::ok);
    EXPECT_EQ(head[http::field::content_length], std::to_string(page.body().size()));
    const std::string host = "Host: 127.0.0.1\r\n";
    const std::pair<std::string, std::string> broken[] = {
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET / HTTP/1.1\r\n" + host + "X-Relleno: " + std::string(9000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 Request Header Fields Too Large"},
        {"GET / HTTP/1.0\r\n\r\n", "HTTP/1.0 421 Misdirected Request"},
    };
    for (const auto& [request, status] : broken)
        EXPECT_EQ(status_line(raw(server.port(), request)), status) << request;
}

TEST(ClassroomServer, ThePageIsServedUnderTheNamesTheTeacherGives) {
    ClassroomServer server(program, {"--nombre", "Aula.Colegio.example"});
    EXPECT_EQ(get(server.port(), http::verb::get, "/", {{"Host", "aula.colegio.example:8080"}}).result(),
              http::status::ok);
    EXPECT_EQ(get(server.port(), http::verb::get, "/", {{"Host", "colegio.example"}}).result(),
              http::status::misdirected_request);
}

TEST(ClassroomServer, APupilPlaysTheWholeQuizAndHearsTheWrongAnswer) {
    ClassroomServer server(program);
    Page page(server.port());
    const auto hello = page.next();
    ASSERT_TRUE(hello);
    EXPECT_EQ(hello->substr(0, 2), std::string("\x01\x03"));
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

// The server finds the pupils' program where it lies from its own binary (as installed, or in the build tree)
// and refuses to open without it; every pupil runs the file the class opened with, even after an upgrade
// has replaced it. Started by hand, the pupils' program says it is not for that.
TEST(ClassroomServer, ThePupilsProgramIsFoundFromTheServerAndAnUpgradeChangesNoClass) {
    namespace fs = std::filesystem;
    const fs::path tree = fs::temp_directory_path() / ("aula_programas_" + std::to_string(::getpid()));
    const fs::path server_file = tree / "bin" / "trivelmandusa";
    const fs::path pupil_file =
        (server_file.parent_path() /
         fs::relative(fs::path(pupil_program).parent_path(), fs::path(program).parent_path()) /
         "trivelmandusa-alumno")
            .lexically_normal();
    fs::create_directories(server_file.parent_path());
    fs::copy_file(program, server_file);
    ClassroomServer alone(server_file);
    EXPECT_EQ(alone.stop(SIGTERM), 1);
    EXPECT_NE(alone.output().find("trivelmandusa: no se puede usar el programa de los alumnos, «" +
                                  pupil_file.string() + "» (no existe)"),
              std::string::npos)
        << alone.output();
    EXPECT_EQ(alone.output().find("Aula abierta"), std::string::npos) << alone.output();

    fs::create_directories(pupil_file.parent_path());
    fs::copy_file(pupil_program, pupil_file);
    ClassroomServer server(server_file);
    const fs::path upgrade = pupil_file.string() + ".nuevo";
    std::ofstream(upgrade) << "#!/bin/sh\nexit 3\n";
    fs::permissions(upgrade, fs::perms::owner_all);
    fs::rename(upgrade, pupil_file);
    Page page(server.port());
    for (int i = 0; i < 20 && page.row(11).find("TRIVELMANDUSA_1") == std::string::npos; ++i) page.next();
    EXPECT_NE(page.row(11).find("TRIVELMANDUSA_1"), std::string::npos);
    fs::remove_all(tree);

    const int by_hand = std::system((pupil_program + " </dev/null >/dev/null 2>/dev/null").c_str());
    EXPECT_TRUE(WIFEXITED(by_hand) && WEXITSTATUS(by_hand) == 2) << by_hand;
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

// The options a question shows, by their numbers on the screen: " 2. Venus" is the second.
std::vector<std::string> options_on(const Page& page) {
    std::vector<std::string> options;
    for (int n = 1; n <= 5; ++n) {
        const std::string number = " " + std::to_string(n) + ". ";
        for (int r = 0; r < 25; ++r) {
            const std::string row = page.row(r);
            const std::size_t at = row.find(number);
            if (at == std::string::npos) continue;
            const std::size_t from = at + number.size();
            options.push_back(row.substr(from, row.find("  ", from) - from));
            break;
        }
    }
    return options;
}

// The teacher's view once `done` holds of it (five seconds at most).
template <typename Done>
std::string view_when(unsigned short port, const std::string& key, Done done) {
    std::string view;
    for (int i = 0; i < 100 && !done(view); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        view = get(port, http::verb::get, "/profesor/estado", {{"X-Clave", key}}).body();
    }
    return view;
}

// Each pupil's screen shows a shuffled bank's options in an order of its own, yet the teacher's summary has
// one row for the question, its options in the file's order, each choice counted by its text. The server
// killed and started again for the same class reads it back: a pupil who comes back keeps their row.
TEST(ClassroomServer, AShuffledQuestionIsOneRowCountedByTheTextsChosenAndOutlivesARestart) {
    const std::string bank = "banco_barajado_" + std::to_string(::getpid()) + ".gift";
    std::ofstream(bank) << "$CATEGORY: Ciencia/Planetas\n\n"
                           "¿El planeta rojo? {=Marte ~Venus ~Júpiter ~Saturno ~Mercurio}\n";
    const std::vector<std::string> arguments = {"--preguntas", "./" + bank, "--clase", bank};
    auto server = std::make_unique<ClassroomServer>(program, arguments);
    std::string key = teacher_key(*server);
    std::vector<std::unique_ptr<Page>> pages;
    std::vector<std::vector<std::string>> orders;
    // Pupils come until two have seen different orders (one in 120 pairs sees the same).
    while (pages.size() < 6 && (orders.size() < 2 || orders.front() == orders.back())) {
        Page& page = *pages.emplace_back(std::make_unique<Page>(server->port()));
        for (const char* k : {"c", "1", "1"}) page.key(k);  // the menu, the only category, its only topic
        std::vector<std::string> shown;
        for (int i = 0; i < 100 && shown.size() < 5; ++i, shown = options_on(page))
            if (!page.next()) break;
        ASSERT_EQ(shown.size(), 5u) << page.row(10);
        const auto at = std::find(shown.begin(), shown.end(), "Marte") - shown.begin();
        for (int down = 0; down < at; ++down) page.key("\x1b[B");
        page.key("\r");
        orders.push_back(shown);
    }
    ASSERT_NE(orders.front(), orders.back());
    const std::string n = std::to_string(pages.size());
    const std::string summary =
        "\"opciones\":[\"Marte\",\"Venus\",\"Júpiter\",\"Saturno\",\"Mercurio\"],"
        "\"correcta\":0,\"vistas\":" +
        n + ",\"primera\":" + n + ",\"saltos\":0,\"elegidas\":[" + n + ",0,0,0,0]";
    const auto counted = [&](const std::string& view) { return view.find(summary) != std::string::npos; };
    std::string view = view_when(server->port(), key, counted);
    EXPECT_TRUE(counted(view)) << view;
    EXPECT_EQ(view.find("\"texto\":"), view.rfind("\"texto\":")) << "one row for the question: " << view;

    // The first pupil goes past the topic's end and out, leaving the name free; everything is written, then
    // the server crashes.
    const std::string name = pages.front()->name();
    for (const char* k : {"c", "c", "\x1b"}) pages.front()->key(k);
    ASSERT_TRUE(pages.front()->next_of_kind('\x05'));
    server->read_until([&] { return server->output().find("Sale «" + name + "»") != std::string::npos; });
    EXPECT_EQ(get(server->port(), http::verb::get, "/profesor/informe", {{"X-Clave", key}}).result(),
              http::status::ok);
    pages.clear();
    server->stop(SIGKILL);
    server = std::make_unique<ClassroomServer>(program, arguments);
    key = teacher_key(*server);
    view = view_when(server->port(), key, counted);
    EXPECT_TRUE(counted(view)) << view;
    // Were the name's seat not left in time, it would lapse before the name could come in again.
    std::unique_ptr<Page> back;
    for (int i = 0; i < 80 && !(back && back->has_session()); ++i) {
        if (back) std::this_thread::sleep_for(std::chrono::milliseconds(250));
        back = std::make_unique<Page>(server->port(), name);
    }
    ASSERT_TRUE(back->has_session()) << back->refusal();
    const std::string row = "{\"nombre\":\"" + name +
                            "\",\"conectado\":true,\"expulsado\":false,\"categoria\":\"\",\"tema\":\"\","
                            "\"pregunta\":\"\",\"temas\":1,\"primera\":1,\"errores\":0,\"saltos\":0}";
    view = view_when(server->port(), key,
                     [&](const std::string& v) { return v.find(row) != std::string::npos; });
    EXPECT_NE(view.find(row), std::string::npos) << view;
    EXPECT_TRUE(counted(view)) << view;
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
    ASSERT_TRUE(second.next_said());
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
    std::ofstream(list) << "José Pérez\nAna\nCarla\n";
    ClassroomServer server(program, {"--lista", list});
    struct Case {
        std::string typed;
        std::string refusal;
    };
    const Case cases[] = {
        {"   ", "Escriba un nombre"},
        {"Ana<script>",
         "El nombre solo puede llevar letras, cifras, espacios y los signos «.», «-» y «'» (no «<»)"},
        {std::string(31, 'a'), "El nombre tiene más de 30 caracteres"},
        {"Luis", "Ese nombre no está en la lista de la clase"},
        {"\u3164", "El nombre lleva un carácter que no se ve (U+3164)"},
        {"Jose Peres", "Ese nombre no está en la lista de la clase. ¿Es «José Pérez»?"},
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
    // The console's lines are read as they come: the last one said is waited for.
    EXPECT_TRUE(server.read_until([&] {
        return server.output().find("Entra «José Pérez»") != std::string::npos;
    })) << server.output();
    EXPECT_NE(server.output().find("No entra «Luis»"), std::string::npos) << server.output();
    // A name that looks like one in the class is that name: «Cаrla», its «а» Cyrillic, is the list's «Carla».
    Page lookalike(server.port(), "C\u0430rla");
    EXPECT_EQ(lookalike.name(), "Carla") << lookalike.refusal();
    EXPECT_EQ(Page(server.port(), "CARLA").refusal(), "Ese nombre ya está en el aula");
    EXPECT_EQ(get(server.port(), http::verb::get, "/lista").result(), http::status::not_found)
        << "no name of the list leaves the server";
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

// Neither another site's page, nor one computer behind the proxy, nor guesses from ever new addresses keep
// the teacher out.
TEST(ClassroomServer, NoPageOrPupilLocksTheTeacherOutOfThePage) {
    ClassroomServer server(program, {"--sin-resultados", "--proxy", "127.0.0.1"});
    const std::string key = teacher_key(server);
    ASSERT_EQ(key.size(), 32u) << server.output();
    const auto proxy = net::ip::make_address_v4("127.0.0.1");
    const auto status = [&](const std::vector<std::pair<std::string, std::string>>& headers,
                            net::ip::address_v4 from) {
        return get(server.port(), http::verb::get, "/profesor/estado", headers, from).result();
    };
    const auto teacher = next_address();
    ASSERT_EQ(status({{"X-Clave", key}}, teacher), http::status::ok);

    // Requests with no key, or from a page of another site, are no guesses.
    const auto computer = next_address();
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(status({{"Origin", "http://evil.example"}}, computer), http::status::unauthorized);
        EXPECT_EQ(status({{"Origin", "http://evil.example"}, {"X-Clave", "mala"}}, computer),
                  http::status::forbidden);
    }
    EXPECT_EQ(status({{"X-Clave", key}}, computer), http::status::ok);

    // Through the proxy each computer counts its own wrong keys.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(status({{"X-Forwarded-For", "10.0.0.7"}, {"X-Clave", "mala"}}, proxy),
                  http::status::unauthorized);
    EXPECT_EQ(status({{"X-Forwarded-For", "10.0.0.7"}, {"X-Clave", key}}, proxy),
              http::status::too_many_requests);
    EXPECT_EQ(status({{"X-Forwarded-For", "10.0.0.8"}, {"X-Clave", key}}, proxy), http::status::ok);

    // Past a hundred wrong keys a minute in all, only an address that gave the right key is still heard.
    for (int address = 0; address < 9; ++address) {
        const auto guesser = next_address();
        for (int i = 0; i < 10; ++i) status({{"X-Clave", "mala"}}, guesser);
    }
    EXPECT_EQ(status({{"X-Clave", key}}, next_address()), http::status::too_many_requests);
    EXPECT_EQ(status({{"X-Clave", key}}, teacher), http::status::ok);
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

// Pages arriving all at once, each from a computer of its own, from as many threads: what they get.
template <typename Each>
void all_at_once(int pages, Each each) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < pages; ++i)
        threads.emplace_back([&, i] {
            while (!go) std::this_thread::yield();
            try {
                each(i);
            } catch (const std::exception&) {
                // The server went away under it: nothing to check of this page.
            }
        });
    go = true;
    for (std::thread& thread : threads) thread.join();
}

TEST(ClassroomServer, ManyArrivingAtOnceNeverFillTheRoomPastItsSize) {
    ClassroomServer server(program, {"--maximo", "5", "--limite", "hilos=4", "--limite", "sesiones=1000"});
    std::atomic<int> seated{0};
    std::vector<std::unique_ptr<Page>> pages(30);
    all_at_once(30, [&](int i) {
        pages[i] = std::make_unique<Page>(server.port());
        if (pages[i]->has_session()) ++seated;
    });
    EXPECT_EQ(seated, 5);
    EXPECT_EQ(server.pupils().size(), 5u);
}

// However many arrive at once, every page admitted gets its quiz's hello and then its first frame: what a
// quiz says before its page is seated waits for the page.
TEST(ClassroomServer, EveryPageAdmittedGetsItsHelloAndFirstFrame) {
    constexpr int arriving = 60;
    ClassroomServer server(program, {"--limite", "hilos=4", "--limite", "sesiones=1000"});
    std::atomic<int> greeted{0};
    std::vector<std::unique_ptr<Page>> pages(arriving);
    all_at_once(arriving, [&](int i) {
        pages[i] = std::make_unique<Page>(server.port());
        const auto hello = pages[i]->next();
        const auto frame = pages[i]->next();
        if (pages[i]->has_session() && hello && hello->front() == '\x01' && frame && frame->front() == '\x02')
            ++greeted;
    });
    EXPECT_EQ(greeted, arriving);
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
        {"too long", [](Page& p) { p.send_text(std::string(17, 'c')); }, 1009},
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
        [&] { return server.output().find("se ha interrumpido de forma inesperada") != std::string::npos; }));
}

// A console that takes nothing (a pipe nobody reads, Ctrl+S at the teacher's terminal) stops no pupil,
// and SIGTERM still ends the server at once.
TEST(ClassroomServer, AConsoleThatDoesNotDrainStopsNothing) {
    ClassroomServer server(program);
    server.shrink_output();
    for (int i = 0; i < 60; ++i) Page(server.port()).drop();  // three status lines each, and nobody reads
    Page page(server.port());
    page.key("c");
    while (page.row(0).find("EJERCICIOS") == std::string::npos) ASSERT_TRUE(page.next());
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(server.stop(SIGTERM), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
}

// Connections that never become sessions (dripping a request, or keeping one alive with a request now
// and then) from one computer or from many leave room for a newcomer, which the oldest make room for.
TEST(ClassroomServer, SlowAndIdleConnectionsLeaveRoomForANewcomer) {
    ClassroomServer server(program, {"--limite", "espera=3"});
    net::io_context io;
    std::vector<tcp::socket> slow;
    const std::string start = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const auto one = net::ip::make_address_v4("127.9.0.1");
    for (int i = 0; i < 100; ++i) {
        slow.push_back(connect(io, server.port(), i % 2 == 0 ? one : next_address()));
        net::write(slow.back(), net::buffer(i % 4 < 2 ? start : start + "\r\n"));  // dripping, or kept alive
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server.port(), http::verb::get, "/").result(), http::status::ok);
    EXPECT_TRUE(Page(server.port()).has_session());
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_LT(server.descriptors(), 100u) << "the waiting connections are capped";
    // Kept alive past the waiting limit, in all, a connection is closed even as it keeps asking.
    tcp::socket kept = connect(io, server.port());
    const auto opened = std::chrono::steady_clock::now();
    beast::flat_buffer buffer;
    beast::error_code error;
    while (!error) {
        http::request<http::empty_body> request(http::verb::get, "/", 11);
        request.set(http::field::host, "127.0.0.1");
        http::write(kept, request, error);
        http::response<http::string_body> response;
        if (!error) http::read(kept, buffer, response, error);
    }
    EXPECT_GE(std::chrono::steady_clock::now() - opened, std::chrono::milliseconds(2900));
    EXPECT_LT(std::chrono::steady_clock::now() - opened, std::chrono::seconds(5));
}

// Behind the proxy, one computer's flood of upgrades that never say who they are closes its own
// connections, never those of a pupil whose name comes late.
TEST(ClassroomServer, BehindTheProxyAFloodOfUpgradesClosesItsOwnAndNotAPupilJoining) {
    ClassroomServer server(
        program, {"--sin-resultados", "--proxy", "127.0.0.1", "--maximo", "20", "--limite", "conexiones=8"});
    const auto proxy = net::ip::make_address_v4("127.0.0.1");
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    const auto upgrade = [&](const std::string& client) {
        return "GET /sesion HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
               "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
               "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nX-Forwarded-For: " +
               client + "\r\n\r\n";
    };
    net::io_context io;
    std::vector<tcp::socket> flood;
    const auto flood_with = [&](int count) {
        for (int i = 0; i < count; ++i) {
            flood.push_back(connect(io, server.port(), proxy));
            net::write(flood.back(), net::buffer(upgrade("10.0.0.66")));
        }
    };
    flood_with(20);
    // Each heard by the server (upgraded, or closed to make room) before the phone comes.
    for (tcp::socket& socket : flood) {
        char byte;
        beast::error_code ignored;
        socket.read_some(net::buffer(&byte, 1), ignored);
    }
    websocket::stream<tcp::socket> phone(connect(io, server.port(), proxy));
    phone.set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
        request.set(http::field::origin, "http://" + host);
        request.set("X-Forwarded-For", "10.0.0.9");
    }));
    phone.handshake(host, "/sesion");
    flood_with(60);  // the name comes late, after many more than there is room for
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    phone.text(true);
    phone.write(net::buffer(std::string("\nTeléfono lento")));
    beast::flat_buffer answer;
    beast::error_code error;
    phone.read(answer, error);
    ASSERT_FALSE(error) << error.message();
    EXPECT_EQ(beast::buffers_to_string(answer.data()).substr(0, 1), "\x08") << "admitted";
}

// 1500 upgrades at once on a server allowed 1024 descriptors: the waiting ones are capped, so the
// server never runs out and a newcomer is served at once.
TEST(ClassroomServer, AnUpgradeFloodLeavesDescriptorsForNewcomers) {
    ClassroomServer server(program, {"--maximo", "20"});
    server.limit_descriptors(1024);
    net::io_context io;
    std::vector<tcp::socket> flood;
    std::string upgrade = "GET /sesion HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                          "\r\nOrigin: http://127.0.0.1:" + std::to_string(server.port()) +
                          "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    for (int i = 0; i < 1500; ++i) {
        flood.push_back(connect(io, server.port()));
        net::write(flood.back(), net::buffer(upgrade));
    }
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(get(server.port(), http::verb::get, "/").result(), http::status::ok);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(2));
    EXPECT_LT(server.descriptors(), 1024u);
    server.drain();
    EXPECT_EQ(server.output().find("no se ha podido aceptar"), std::string::npos) << server.output();
}

TEST(ClassroomServer, SessionsAreMadeAtABoundedRateAndAFewPerComputer) {
    {
        ClassroomServer server(program, {"--por-equipo", "2"});
        const auto computer = next_address();
        Page first(server.port(), computer);
        Page second(server.port(), computer);
        EXPECT_TRUE(first.has_session());
        EXPECT_TRUE(second.has_session());
        EXPECT_FALSE(Page(server.port(), computer).has_session()) << "a third from the same computer";
        EXPECT_TRUE(Page(server.port()).has_session()) << "another computer";
    }
    struct Case {
        const char* what;
        std::vector<std::string> options;
        bool same_computer;
    };
    const Case cases[] = {
        {"from one computer",
         {"--por-equipo", "3", "--limite", "sesiones-por-equipo=0.01", "--limite", "vuelta=1"},
         true},
        {"in all", {"--maximo", "3", "--limite", "sesiones=0.01", "--limite", "vuelta=1"}, false},
    };
    for (const Case& c : cases) {
        ClassroomServer server(program, c.options);
        const auto computer = next_address();
        for (int i = 0; i < 3; ++i) {
            Page page(server.port(), c.same_computer ? computer : next_address());
            EXPECT_TRUE(page.has_session()) << c.what << " " << i;
            page.close();
        }
        ASSERT_TRUE(server.wait_for_pupils(0));
        EXPECT_FALSE(Page(server.port(), c.same_computer ? computer : next_address()).has_session())
            << c.what << ": the burst is spent";
    }
}

// Behind a reverse proxy every pupil comes from its address: its X-Forwarded-For tells them apart, and
// no one else's is believed.
TEST(ClassroomServer, OnlyTheNamedProxyIsBelievedAboutWhoAPupilIs) {
    ClassroomServer server(program, {"--por-equipo", "1", "--proxy", "127.0.0.1"});
    const auto proxy = net::ip::make_address_v4("127.0.0.1");
    Page ana(server.port(), Page::From(proxy, "10.0.0.7"));
    Page luis(server.port(), Page::From(proxy, "192.168.1.20, 10.0.0.8"));
    EXPECT_TRUE(ana.has_session());
    EXPECT_TRUE(luis.has_session());
    EXPECT_FALSE(Page(server.port(), Page::From(proxy, "10.0.0.7")).has_session())
        << "the same pupil's computer";
    const auto pupil = next_address();
    Page first(server.port(), Page::From(pupil, "10.0.0.9"));
    EXPECT_TRUE(first.has_session());
    EXPECT_FALSE(Page(server.port(), Page::From(pupil, "10.0.0.10")).has_session())
        << "not a proxy: its header is not believed";
}

// A raw WebSocket: the upgrade written and its 101 read, then the frames written as they are; the close code
// of the first close frame the server sends, or 0 if it closed without one.
int close_code_after(unsigned short port, const std::string& frames) {
    net::io_context io;
    tcp::socket socket = connect(io, port);
    const std::string host = "127.0.0.1:" + std::to_string(port);
    net::write(socket, net::buffer("GET /sesion HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                   "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: "
                                   "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n"));
    std::string bytes;
    char chunk[4096];
    beast::error_code error;
    while (bytes.find("\r\n\r\n") == std::string::npos && !error)
        bytes.append(chunk, socket.read_some(net::buffer(chunk), error));
    if (status_line(bytes) != "HTTP/1.1 101 Switching Protocols") return -1;
    bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    net::write(socket, net::buffer(frames), error);
    for (;;) {
        std::size_t header = 2;
        std::size_t length = bytes.size() >= 2 ? static_cast<std::uint8_t>(bytes[1]) & 0x7F : 0;
        if (length == 126 && bytes.size() >= 4) {
            length = static_cast<std::uint8_t>(bytes[2]) * 256u + static_cast<std::uint8_t>(bytes[3]);
            header = 4;
        }
        if (bytes.size() >= 2 && bytes.size() >= header + length) {
            if ((bytes[0] & 0x0F) == 0x8 && length >= 2)
                return static_cast<std::uint8_t>(bytes[header]) * 256 +
                       static_cast<std::uint8_t>(bytes[header + 1]);
            bytes.erase(0, header + length);
            continue;
        }
        if (error) return 0;
        bytes.append(chunk, socket.read_some(net::buffer(chunk), error));
    }
}

// Empty fragments cost nothing to send; past a message's bound, or a second's frames, the page is closed as
// breaking the rules.
TEST(ClassroomServer, AStreamOfEmptyFragmentsOrOfFramesIsClosedAsBreakingTheRules) {
    ClassroomServer server(program);
    // A pupil's introduction, then a key begun and never ended.
    std::string fragments = std::string("\x81\x84\0\0\0\0\nFfr", 10) + std::string("\x01\x81\0\0\0\0c", 7);
    std::string pings("\x81\x85\0\0\0\0\nPpng", 11);
    for (int i = 0; i < 1000; ++i) {
        fragments += std::string("\x00\x80\0\0\0\0", 6);
        pings += std::string("\x89\x80\0\0\0\0", 6);
    }
    EXPECT_EQ(close_code_after(server.port(), fragments), 1008);
    EXPECT_EQ(close_code_after(server.port(), pings), 1008);
    EXPECT_TRUE(Page(server.port()).has_session()) << "and the others are served";
}

// A page may send its first key right behind its upgrade request, in the same segment.
TEST(ClassroomServer, AKeySentWithTheUpgradeRequestReachesTheQuiz) {
    ClassroomServer server(program);
    net::io_context io;
    tcp::socket socket = connect(io, server.port());
    // The title takes four seconds before the menu's frame: a read may wait that long, and more on a loaded
    // machine.
    const timeval title_limit{15, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &title_limit, sizeof title_limit);
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    // Two masked text frames (the mask all zeros): the pupil's introduction, then the key. Not «Ana»: an
    // earlier test expels her, and within the same minute its class is this one's.
    const std::string key_frame =
        std::string("\x81\x84\0\0\0\0\nEva", 10) + std::string("\x81\x81\0\0\0\0c", 7);
    net::write(socket, net::buffer("GET /sesion HTTP/1.1\r\nHost: " + host + "\r\nOrigin: http://" + host +
                                   "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: "
                                   "13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n" +
                                   key_frame));
    // The server's frames, unmasked, read by hand after its 101.
    std::string bytes;
    char chunk[4096];
    beast::error_code error;
    while (bytes.find("\r\n\r\n") == std::string::npos && !error)
        bytes.append(chunk, socket.read_some(net::buffer(chunk), error));
    ASSERT_EQ(status_line(bytes), "HTTP/1.1 101 Switching Protocols");
    bytes.erase(0, bytes.find("\r\n\r\n") + 4);
    PageScreen screen;
    while (screen.row(0).find("EJERCICIOS") == std::string::npos) {
        std::size_t header = 2;
        std::size_t length = bytes.size() >= 2 ? static_cast<std::uint8_t>(bytes[1]) & 0x7F : 0;
        if (length == 126 && bytes.size() >= 4) {
            length = static_cast<std::uint8_t>(bytes[2]) * 256u + static_cast<std::uint8_t>(bytes[3]);
            header = 4;
        }
        if (bytes.size() >= header + length && bytes.size() >= 2) {
            const std::string message = bytes.substr(header, length);
            if (!message.empty() && message[0] == '\x02') screen.apply(message);
            bytes.erase(0, header + length);
            continue;
        }
        ASSERT_FALSE(error) << "the quiz never went to the menu";
        bytes.append(chunk, socket.read_some(net::buffer(chunk), error));
    }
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

// Every process started is ended before the server is: the last status line counts as many ended.
TEST(ClassroomServer, SigtermAsPagesArriveEndsEveryProcessStarted) {
    for (int round = 0; round < 8; ++round) {
        ClassroomServer server(program,
                               {"--maximo", "200", "--limite", "hilos=4", "--limite", "sesiones=1000"});
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20 + round * 15));
            EXPECT_EQ(server.stop(SIGTERM), 0) << "round " << round;
        });
        all_at_once(40, [&](int) { Page(server.port()).settle(); });
        stopper.join();
        const std::string& output = server.output();
        const std::size_t last = output.rfind("sesiones empezadas: ");
        ASSERT_NE(last, std::string::npos) << output;
        std::smatch counts;
        const std::string line = output.substr(last, output.find('\n', last) - last);
        ASSERT_TRUE(std::regex_search(line, counts, std::regex("empezadas: (\\d+) · terminadas: (\\d+)")));
        EXPECT_EQ(counts[1], counts[2]) << "round " << round << ": " << line;
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PROGRAM PUPIL_PROGRAM\n", argv[0]);
        return 2;
    }
    program = argv[1];
    pupil_program = argv[2];
    // Whatever the classroom records goes to a folder of the tests' own.
    char folder[] = "/tmp/aula_pruebas_XXXXXX";
    if (::mkdtemp(folder) == nullptr) return 2;
    ::setenv("XDG_DATA_HOME", folder, 1);
    const int status = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return status;
}
