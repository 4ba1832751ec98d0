#pragma once

#include <cstdint>
#include <ostream>

#include "console/cell_screen.h"
#include "src/declara.h"

// What a menu shows, read back from the cells: the highlighted bar entry, the bar entry whose list is shown
// and the highlighted entry of that list, each -1 for none. `coherent` is false when any entry is drawn in
// neither of its two forms, or when two bar entries, two lists or two list entries are current at once.
struct MenuView {
    int bar = -1;
    int list = -1;
    int entry = -1;
    bool coherent = true;
    friend bool operator==(const MenuView&, const MenuView&) = default;
    friend std::ostream& operator<<(std::ostream& out, const MenuView& v) {
        return out << "{bar " << v.bar << ", list " << v.list << ", entry " << v.entry
                   << (v.coherent ? "" : ", incoherent") << "}";
    }
};

// Colours the quiz draws with, outside the menu too; the menu's roles below are made of them.
inline constexpr std::uint8_t white_on_red = 0x4F;
inline constexpr std::uint8_t white_on_blue = 0x1F;
inline constexpr std::uint8_t red_on_blue = 0x14;

inline constexpr std::uint8_t highlighted = white_on_red;
inline constexpr std::uint8_t label_plain = 0x1E;  // yellow on blue
inline constexpr std::uint8_t bar_key_plain = white_on_blue;
inline constexpr std::uint8_t list_plain = 0x5F;  // white on magenta
inline constexpr std::uint8_t list_key_plain = red_on_blue;

// Whether the text stands at (column, row) with this attribute, its character at `key_at` replaced by `key`
// in `key_attribute` (key_at -1: no replacement).
inline bool shows(const console::CellScreen& s, int column, int row, const char* text, std::uint8_t attribute,
                  int key_at = -1, char key = 0, std::uint8_t key_attribute = 0) {
    for (int n = 0; text[n] != '\0'; ++n) {
        const bool is_key = n == key_at;
        const console::Cell expected{static_cast<std::uint8_t>(is_key ? key : text[n]),
                                     is_key ? key_attribute : attribute};
        if (s.at(column + n, row) != expected) return false;
    }
    return true;
}

inline MenuView read_view(const console::CellScreen& s, const menus& m) {
    MenuView v;
    const auto current = [&v](int& slot, int index) {
        if (slot != -1) v.coherent = false;
        slot = index;
    };
    for (int i = 0; i < m.num_opciones; ++i) {
        const int c = m.columnas[i];
        if (shows(s, c, 3, m.opciones[i], highlighted)) {
            current(v.bar, i);
        } else if (!shows(s, c, 3, m.opciones[i], label_plain, 0, m.iniciales[i], bar_key_plain)) {
            v.coherent = false;
        }
        if (m.num_subopciones[i] > 0 && s.at(m.posiciones[i] - 1, 5) == console::Cell{201, list_plain} &&
            s.at(m.posiciones[i] + m.ancho[i], m.num_subopciones[i] + 6) == console::Cell{188, list_plain}) {
            current(v.list, i);
        }
    }
    if (v.list == -1) return v;
    const int i = v.list;
    for (int j = 0; j < m.num_subopciones[i]; ++j) {
        if (shows(s, m.posiciones[i], j + 6, m.subopciones[i][j], highlighted)) {
            current(v.entry, j);
        } else if (!shows(s, m.posiciones[i], j + 6, m.subopciones[i][j], list_plain, 1, m.subiniciales[i][j],
                          list_key_plain)) {
            v.coherent = false;
        }
    }
    return v;
}
