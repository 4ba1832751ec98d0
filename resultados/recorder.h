#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "resultados/events.h"
#include "src/observador.h"

namespace resultados {

// A fresh random key for a quiz process, so that its events' ids are its own in any store.
std::string random_source_key();

UnixMillis unix_now();

// Listens to the quiz and turns what it hears into events for one pupil of one class, in the order they
// happen: to a writer in a terminal, or to the classroom server from a pupil's page. Texts leave the screen's
// code page and padding behind: UTF-8, trimmed, without the numbers in front.
class Recorder : public observador {
  public:
    using Send = std::function<void(Event)>;
    Recorder(std::string class_name, std::string pupil, Send send, std::string source = random_source_key());

    // The class's bank and the pupil's arrival, before the first question.
    void joined(const ClassStarted& bank);

    void tema_empieza(const char* categoria, const char* tema) override;
    void pregunta_mostrada(const preguntas& pregunta, int correcta) override;
    void respuesta(int opcion, bool acertada, int intento, std::chrono::milliseconds desde) override;
    void salto(std::chrono::milliseconds desde) override;
    void tema_terminado(int errores, int saltos) override;

  private:
    template <typename What>
    void send(What what, UnixMillis at = unix_now());

    std::string class_name_;
    std::string pupil_;
    Send send_;
    std::string source_;
    std::int64_t number_ = 0;
    std::int64_t shown_ = 0;  // the event that showed the question on screen
    std::string category_;
    std::string topic_;
    std::chrono::milliseconds topic_started_{};  // on the console's clock
    int first_try_ = 0;
    int questions_ = 0;
};

// A text without its padding and with one space between words, as a bank read from a file has it; in the
// screen's code page or in UTF-8 alike. The built-in questions are recorded and exported through it, so that
// a question and its exported copy are recorded with one text.
std::string single_spaced(std::string_view text);
// A list's entry or an option without its number in front: "1.HISTORIA" is "HISTORIA", "2. Ocho" is "Ocho".
std::string without_number(std::string_view label);

// A text of the screen in UTF-8, single-spaced: "  1.Edad  Media  " is "1.Edad Media".
std::string screen_text(const char* cp437);
// An entry as a list or an option shows it, without its number: " 2. Mercurio   " is "Mercurio".
std::string unnumbered(const char* cp437);
// A statement as recorded, from its two lines on the screen: one text, the lines joined by a space.
std::string recorded_statement(const char* first_line, const char* second_line);

}  // namespace resultados
