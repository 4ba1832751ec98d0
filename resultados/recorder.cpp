/*
 * Numbers what happens in a pupil's quiz and hands it on as events, with texts turned from the
 * screen's code page into clean UTF-8. The start of a topic sets the names and zeroes the counters
 * that later calls use, so it must come before the topic's questions. Showing a question keeps its
 * event's number, which the answers and the skip that follow carry to point back at it. The end of
 * the topic sends the totals gathered meanwhile.
 */
#include "resultados/recorder.h"

#include "console/console.h"
#include "console/cp437.h"
#include "sistema/random_key.h"
#include "src/menu2.h"

namespace resultados {

std::string random_source_key() { return sistema::random_key(32); }

UnixMillis unix_now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string single_spaced(std::string_view text) {
    std::string spaced;
    for (const char c : text) {
        // Drops leading and repeated spaces, so at most one is left at the end to remove. In UTF-8
        // a space byte is never part of a longer character.
        if (c == ' ' && (spaced.empty() || spaced.back() == ' ')) continue;
        spaced.push_back(c);
    }
    if (!spaced.empty() && spaced.back() == ' ') spaced.pop_back();
    return spaced;
}

std::string without_number(std::string_view label) {
    const std::string text = single_spaced(label);
    std::size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // Digits count as a number only with a point right after them: "1492" stays whole.
    if (at == 0 || at >= text.size() || text[at] != '.') return text;
    ++at;
    if (at < text.size() && text[at] == ' ') ++at;
    return text.substr(at);
}

std::string screen_text(const char* cp437) {
    std::string text;
    // Without the unsigned cast, accented letters, above 127, could index the table with a
    // negative number.
    for (const char* at = cp437; *at != '\0'; ++at)
        text += console::utf8(console::cp437_glyphs[static_cast<unsigned char>(*at)]);
    return single_spaced(text);
}

std::string unnumbered(const char* cp437) { return without_number(screen_text(cp437)); }

std::string recorded_statement(const char* first_line, const char* second_line) {
    std::string text = screen_text(first_line);
    if (const std::string second = screen_text(second_line); !second.empty()) text += " " + second;
    return text;
}

Recorder::Recorder(std::string class_name, std::string pupil, Send send, std::string source)
    : class_name_(std::move(class_name)),
      pupil_(std::move(pupil)),
      send_(std::move(send)),
      source_(std::move(source)) {}

template <typename What>
void Recorder::send(What what, UnixMillis at) {
    // Raised before use, the number starts at 1, and together with the source it identifies the
    // event.
    send_(Event{{source_, ++number_}, class_name_, pupil_, at, std::move(what)});
}

void Recorder::joined(const ClassStarted& bank) {
    send(bank);
    send(Joined{});
}

void Recorder::tema_empieza(const char* categoria, const char* tema) {
    category_ = unnumbered(categoria);
    topic_ = unnumbered(tema);
    topic_started_ = console::clock();
    first_try_ = 0;
    questions_ = 0;
}

void Recorder::pregunta_mostrada(const preguntas& pregunta, int correcta) {
    QuestionShown shown{
        category_, topic_, recorded_statement(pregunta.enuncia, pregunta.subenuncia), {}, correcta};
    // Options keep their order, so the right index and the answers' indexes stay valid for the
    // recorded list.
    for (int i = 0; i < num_opciones(pregunta); ++i)
        shown.options.push_back(unnumbered(pregunta.opciones[i]));
    ++questions_;
    send(std::move(shown));
    // Sending has just raised the number, so this is the question's own; another event sent in
    // between would break the link.
    shown_ = number_;
}

void Recorder::respuesta(int opcion, bool acertada, int intento, std::chrono::milliseconds desde) {
    if (acertada && intento == 1) ++first_try_;
    send(Answered{shown_, opcion, acertada, intento, desde.count()});
}

void Recorder::salto(std::chrono::milliseconds desde) { send(Skipped{shown_, desde.count()}); }

void Recorder::tema_terminado(int errores, int saltos) {
    // Timed by the console's clock, as the answers are: a step of the wall clock meanwhile moves its date
    // only.
    const UnixMillis now = unix_now();
    const std::chrono::milliseconds lasted = console::clock() - topic_started_;
    // The start is worked back from the same moment the event bears: a topic that lasted 90000 ms
    // starts exactly 90000 before it.
    send(TopicDone{category_, topic_, errores, saltos, first_try_, questions_, now - lasted.count()}, now);
}

}  // namespace resultados
