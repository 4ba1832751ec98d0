#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "observador.h"
#include "resultados/events.h"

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
    std::chrono::steady_clock::time_point topic_started_{};
    int first_try_ = 0;
    int questions_ = 0;
};

// A text of the screen in UTF-8, trimmed: "  1.Edad Media  " is "1.Edad Media".
std::string screen_text(const char* cp437);
// An entry as a list or an option shows it, without its number: " 2. Mercurio   " is "Mercurio".
std::string unnumbered(const char* cp437);

}  // namespace resultados
