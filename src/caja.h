#pragma once

// The three box styles share one drawing routine and differ only in these data.
struct estilo_caja {
    int color;
    int fondo;
    unsigned char arriba_izquierda, horizontal, arriba_derecha, vertical, abajo_izquierda, abajo_derecha;
};

inline constexpr estilo_caja caja_sencilla{15, 0, 218, 196, 191, 179, 192, 217};
inline constexpr estilo_caja caja_doble_magenta{15, 5, 201, 205, 187, 186, 200, 188};
inline constexpr estilo_caja caja_doble_azul{15, 1, 201, 205, 187, 186, 200, 188};

// Draws only the border; the horizontal sides rely on the cursor's own advance.
void dibuja_caja(const estilo_caja& estilo, int x1, int y1, int x2, int y2);
