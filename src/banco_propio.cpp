#include "banco_propio.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "presenta.h"
#include "sorteo.h"
#include "trivel1.h"

namespace {

constexpr int ancho_lista = 18;
constexpr std::size_t ancho_enunciado = gift::statement_width;  // what the reader lets through
constexpr std::size_t ancho_opcion = 4 + gift::option_width;    // " N. " before the option
// The bar's labels stand between the sides of its box, as wide as the reader lets them be; a list box
// must end at column 80 at the latest.
constexpr int primera_columna_barra = 2;
constexpr int ultima_columna_barra = primera_columna_barra + gift::bar_width - 1;
constexpr int ultima_posicion_lista = 80 - ancho_lista;

// The texts are built by appending, not with operator+, which g++ 12 at -O3 warns about wrongly.
std::string rellena(std::string texto, std::size_t ancho) {
    texto.resize(std::max(texto.size(), ancho), ' ');
    return texto;
}

// " N." before a list entry, " N. " before an option.
std::string numerado(std::size_t n, std::string_view tras_numero, std::string_view texto) {
    std::string numerado = " ";
    numerado += std::to_string(n);
    numerado += tras_numero;
    numerado += texto;
    return numerado;
}

// A statement line as the built-in bank writes it: a space before the words where there is room.
void copia_linea(char (&campo)[50], const std::string& linea) {
    std::string texto(linea.size() < ancho_enunciado ? 1 : 0, ' ');
    texto = rellena(texto += linea, ancho_enunciado);
    const std::size_t cabe = std::min(texto.size(), sizeof campo - 1);
    texto.copy(campo, cabe);
    campo[cabe] = '\0';
}

// A question in the quiz's records, but for its options, which are numbered in the order each run gives.
struct pregunta_propia {
    preguntas registro{};
    const gift::Question* origen = nullptr;
};

struct tema_propio {
    std::vector<pregunta_propia> preguntas_del_tema;
    sorteo por_salir;
    std::string rotulo;
    std::string cabecera;
};

// The bank being played, in the records the menu and the topic runs read. It lives as long as the program.
struct banco_en_juego {
    gift::Bank banco;
    int por_tema = preguntas_por_tema;
    std::array<std::string, gift::max_categories> etiquetas;
    std::array<tema_propio, gift::max_categories * gift::max_topics> temas;
    std::vector<tema_elegible> filas;
    menus menu{};
    std::optional<std::mt19937> barajador;  // none: the questions and their options in the file's order
    // The run being played: its questions, their right options and their " N. ..." texts.
    std::array<preguntas, max_preguntas_por_tema> ronda;
    std::array<correctas, max_preguntas_por_tema> correctas_de_la_ronda;
    std::array<std::array<std::string, 5>, max_preguntas_por_tema> opciones;
};
banco_en_juego en_juego;

void pon_pregunta_propia(pregunta_propia& destino, const gift::Question& origen) {
    copia_linea(destino.registro.enuncia, origen.line1);
    copia_linea(destino.registro.subenuncia, origen.line2);
    destino.origen = &origen;
}

// The order a run shows a question's options in: shuffled (Fisher and Yates) unless the question is true
// or false or the bank is played as written.
std::array<std::size_t, 5> orden_de(const gift::Question& q) {
    std::array<std::size_t, 5> orden{0, 1, 2, 3, 4};
    if (!en_juego.barajador || q.keep_order) return orden;
    for (std::size_t i = q.options.size() - 1; i > 0; --i)
        std::swap(orden[i], orden[(*en_juego.barajador)() % (i + 1)]);
    return orden;
}

// Question i of a run: its options numbered in the order they come this time, the right one among them.
void pon_en_la_ronda(std::size_t i, const pregunta_propia& p) {
    const gift::Question& q = *p.origen;
    const std::array<std::size_t, 5> orden = orden_de(q);
    en_juego.ronda[i] = p.registro;
    for (std::size_t k = 0; k < q.options.size(); ++k) {
        en_juego.opciones[i][k] = rellena(numerado(k + 1, ". ", q.options[orden[k]]), ancho_opcion);
        en_juego.ronda[i].opciones[k] = en_juego.opciones[i][k].c_str();
        if (orden[k] == static_cast<std::size_t>(q.right))
            en_juego.correctas_de_la_ronda[i].exacto = static_cast<std::int16_t>(k);
    }
}

// Asks the next run's questions of topic k, as many as a run asks (all of them, if it has fewer).
void juega_tema(int k) {
    tema_propio& t = en_juego.temas[static_cast<std::size_t>(k)];
    const std::vector<std::size_t> elegidas = sortea(t.por_salir, static_cast<std::size_t>(en_juego.por_tema),
                                                     en_juego.barajador ? &*en_juego.barajador : nullptr);
    en_juego.ronda = {};
    en_juego.correctas_de_la_ronda = {};
    for (std::size_t i = 0; i < elegidas.size(); ++i) pon_en_la_ronda(i, t.preguntas_del_tema[elegidas[i]]);
    mostrar(en_juego.correctas_de_la_ronda.data(), en_juego.ronda.data(), static_cast<int>(elegidas.size()));
}

// One runner per topic slot, as the built-in bank has one per topic.
template <std::size_t... K>
constexpr std::array<void (*)(), sizeof...(K)> corredores(std::index_sequence<K...>) {
    return {[] { juega_tema(K); }...};
}
constexpr auto corredores_propios =
    corredores(std::make_index_sequence<gift::max_categories * gift::max_topics>());

// The labels spread evenly over the bar: a space between each, the rest shared out among all the gaps.
void reparte_barra(menus& menu) {
    const int n = menu.num_opciones;
    int ocupado = 0;
    for (int i = 0; i < n; ++i) ocupado += static_cast<int>(std::strlen(menu.opciones[i]));
    const int sobra = ultima_columna_barra - primera_columna_barra + 1 - ocupado - (n - 1);
    int columna = primera_columna_barra;
    for (int i = 0; i < n; ++i) {
        columna += sobra * (i + 1) / (n + 1) - sobra * i / (n + 1);
        menu.columnas[i] = static_cast<std::int16_t>(columna);
        menu.posiciones[i] = static_cast<std::int16_t>(std::min(columna, ultima_posicion_lista));
        columna += static_cast<int>(std::strlen(menu.opciones[i])) + 1;
    }
}

void prepara(const gift::Bank& banco_leido, const juego_propio& juego) {
    en_juego = banco_en_juego{};
    en_juego.banco = banco_leido;
    // A run's records hold no more.
    en_juego.por_tema = std::clamp(juego.por_tema, 1, max_preguntas_por_tema);
    const gift::Bank& banco = en_juego.banco;
    if (juego.semilla) en_juego.barajador.emplace(*juego.semilla);
    menus& menu = en_juego.menu;
    menu = menu_sin_categorias;
    menu.num_opciones = static_cast<std::int16_t>(banco.categories.size());
    for (std::size_t i = 0; i < banco.categories.size(); ++i) {
        const gift::Category& categoria = banco.categories[i];
        en_juego.etiquetas[i] = std::to_string(i + 1);
        en_juego.etiquetas[i].append(".").append(categoria.name);
        menu.iniciales[i] = static_cast<char>('1' + i);
        menu.opciones[i] = en_juego.etiquetas[i].c_str();
        menu.ancho[i] = ancho_lista;
        menu.num_subopciones[i] = static_cast<std::int16_t>(categoria.topics.size());
        for (std::size_t j = 0; j < categoria.topics.size(); ++j) {
            const gift::Topic& origen = categoria.topics[j];
            const std::size_t k = i * gift::max_topics + j;
            tema_propio& t = en_juego.temas[k];
            t.rotulo = rellena(numerado(j + 1, ".", origen.name), ancho_lista);
            t.cabecera = " TEMA : ";
            t.cabecera.append(gift::topic_name_width - origen.name.size(), ' ')
                .append(origen.name)
                .append(" ");
            t.preguntas_del_tema.resize(origen.questions.size());
            t.por_salir = sorteo_de(origen.questions.size());
            for (std::size_t q = 0; q < origen.questions.size(); ++q)
                pon_pregunta_propia(t.preguntas_del_tema[q], origen.questions[q]);
            menu.subiniciales[i][j] = static_cast<char>('1' + j);
            menu.subopciones[i][j] = t.rotulo.c_str();
            en_juego.filas.push_back({static_cast<std::int16_t>(10 * i + j), t.rotulo.c_str(),
                                      t.cabecera.c_str(), nullptr, corredores_propios[k]});
        }
    }
    reparte_barra(menu);
}

}  // namespace

int trivel1(const gift::Bank& banco, const juego_propio& juego) {
    prepara(banco, juego);
    return trivel1(en_juego.menu, en_juego.filas);
}
