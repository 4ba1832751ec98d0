"use strict";

// The quiz's screen: its 80 x 25 cells as the quiz sends them, shown as DOM text in rows of spans, the
// cursor over them, and what the quiz says of each frame for a screen reader. Each span of a row is a run of
// cells, one character each, and carries data-fg and data-bg (their colour numbers, which are also what
// paints them); #cursor carries data-forma (0 hidden, 1 underline, 2 block), data-columna and data-fila.
window.pantalla = (() => {
  const COLUMNAS = 80;
  const FILAS = 25;
  const { MAXIMO_BYTES_ANUNCIO, MARCA_DE_ANUNCIO, MAXIMO_BYTES_CELDAS } = protocolo;
  // The cell's size before the screen is scaled, as the style sheet sets it.
  const ANCHO_CELDA = 9;
  const ALTO_CELDA = 16;

  const elemento = document.getElementById("pantalla");
  const lienzo = document.getElementById("lienzo");
  const lector = document.getElementById("lector");

  const filas = [];
  const mostrados = [];  // each row's runs as its spans show them, so that only what changes is written
  const codigos = new Int32Array(COLUMNAS * FILAS);
  const atributos = new Int16Array(COLUMNAS * FILAS);
  let tabla = null;  // the code page's characters, from the quiz's greeting

  const cursor = document.createElement("div");
  cursor.id = "cursor";
  cursor.hidden = true;
  cursor.dataset.forma = "0";
  lienzo.appendChild(cursor);

  function construye() {
    for (let f = 0; f < FILAS; ++f) {
      const fila = document.createElement("div");
      fila.className = "fila";
      filas.push(fila);
      mostrados.push([]);
    }
    elemento.replaceChildren(...filas);
    limpia();
  }

  function limpia() {
    codigos.fill(0x20);
    atributos.fill(0x07);
    dibujaFilas();
    lector.textContent = "";
    ponCursor(0, 0, 0);
  }

  // Control characters, lone surrogates and NUL are never put into the page's text.
  function mostrable(cp) {
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || (cp >= 0xd800 && cp <= 0xdfff)) return 0x20;
    return cp;
  }

  // What each character lacks to fill a cell, in px, for the code page's characters. Measured outside the
  // scaled screen, in cells of the style sheet's size, so once is enough; on a row of 80 of each, so that a
  // run is 80 cells wide to a 80th of a layout unit and never drifts from its cells. Most characters of a
  // monospaced font lack the same: the rows' letter-spacing; any other has it on its own runs.
  const relleno = new Map();
  let rellenoComun = 0;

  function mideCaracteres() {
    const regla = document.createElement("div");
    regla.className = "fila regla";
    const caracteres = [...new Set(tabla ?? [0x20])];
    for (const texto of [...caracteres, 0x41].map((cp) => String.fromCharCode(cp).repeat(COLUMNAS))) {
      const span = document.createElement("span");
      span.textContent = texto;
      regla.appendChild(span);
    }
    document.body.appendChild(regla);
    const anchos = [...regla.children].map((span) => span.getBoundingClientRect().width);
    regla.remove();
    relleno.clear();
    caracteres.forEach((cp, i) => relleno.set(cp, ANCHO_CELDA - anchos[i] / COLUMNAS));
    rellenoComun = ANCHO_CELDA - anchos.at(-1) / COLUMNAS;
    elemento.style.setProperty("--relleno", `${rellenoComun}px`);
    dibujaFilas();
  }

  // What a cell can share a span with: cells of the same drawn glyph (its code point), of the common width
  // (""), or of the same character (its text).
  function clase(cp) {
    if (glifos.tiene(cp)) return cp;
    return Math.abs((relleno.get(cp) ?? rellenoComun) - rellenoComun) < 0.001 ? "" : String.fromCharCode(cp);
  }

  // A row's runs of one attribute and one class of character, as their spans show them: a few spans where one
  // a cell would be 80, so that a whole screen costs the browser little more than two rows do.
  function trozosDeFila(f) {
    const trozos = [];
    for (let c = 0; c < COLUMNAS;) {
      const i = f * COLUMNAS + c;
      const atributo = atributos[i];
      const tipo = clase(codigos[i]);
      let fin = c + 1;
      while (fin < COLUMNAS && atributos[i + fin - c] === atributo && clase(codigos[i + fin - c]) === tipo) ++fin;
      const glifo = typeof tipo === "number";
      trozos.push({
        texto: String.fromCharCode(...codigos.subarray(i, i + fin - c)),
        fg: String(atributo & 0x0f),
        bg: String(atributo >> 4),
        clase: glifo ? `g g${tipo.toString(16)}` : "",
        n: glifo ? String(fin - c) : "",
        espacio: tipo === "" ? "" : `${relleno.get(codigos[i])}px`,
      });
      c = fin;
    }
    return trozos;
  }

  const NUEVO = { texto: "", fg: "", bg: "", n: "", espacio: "" };  // what a span shows before its first run

  function ponTrozo(span, antes, ahora) {
    if (antes.texto !== ahora.texto) span.firstChild.data = ahora.texto;
    if (antes.fg !== ahora.fg) span.dataset.fg = ahora.fg;
    if (antes.bg !== ahora.bg) span.dataset.bg = ahora.bg;
    if (antes.n !== ahora.n) span.style.setProperty("--n", ahora.n);
    if (antes.espacio !== ahora.espacio) span.style.letterSpacing = ahora.espacio;
  }

  // Only what changed reaches the page, span by span: a bar step changes the colours of one span a row, where
  // new spans would cost their style, layout and paint again, and a paint layer for each drawn glyph.
  function dibujaFila(f) {
    const fila = filas[f];
    const antes = mostrados[f];
    const ahora = trozosDeFila(f);
    ahora.forEach((t, k) => {
      const previo = antes[k];
      if (previo && previo.clase === t.clase) {
        t.span = previo.span;
        ponTrozo(t.span, previo, t);
        return;
      }
      t.span = document.createElement("span");
      t.span.append("");
      if (t.clase) t.span.className = t.clase;
      ponTrozo(t.span, NUEVO, t);
      if (previo) previo.span.replaceWith(t.span);
      else fila.append(t.span);
    });
    for (const sobra of antes.slice(ahora.length)) sobra.span.remove();
    mostrados[f] = ahora;
  }

  function dibujaFilas() {
    for (let f = 0; f < FILAS; ++f) dibujaFila(f);
  }

  function ponCursor(columna, fila, forma) {
    cursor.dataset.columna = String(columna);
    cursor.dataset.fila = String(fila);
    cursor.dataset.forma = String(forma);
    cursor.style.left = `${(columna * 100) / COLUMNAS}%`;
    cursor.style.top = `${(fila * 100) / FILAS}%`;
    cursor.hidden = forma === 0;
  }

  // The colour numbers paint as the quiz's palette says, with no copy of it here.
  // The colour numbers paint as the quiz's palette says, with no copy of it here.
  const colores = document.createElement("style");
  document.head.appendChild(colores);

  // The greeting's code page (256 little-endian code points) and palette (16 RGB triples), read from v.
  function preparaTabla(v, desde) {
    tabla = new Uint16Array(256);
    for (let i = 0; i < 256; ++i) tabla[i] = mostrable(v.getUint16(desde + 2 * i, true));
    glifos.prepara(tabla);
    mideCaracteres();
  }

  function ponPaleta(v, desde) {
    let reglas = "";
    for (let n = 0; n < 16; ++n) {
      const [r, g, b] = [0, 1, 2].map((k) => v.getUint8(desde + 3 * n + k));
      reglas += `[data-fg="${n}"]{color:rgb(${r},${g},${b})}[data-bg="${n}"]{background-color:rgb(${r},${g},${b})}\n`;
    }
    colores.textContent = reglas;
  }

  function anuncioValido(texto) {
    return texto.length >= 1 && texto.length <= MAXIMO_BYTES_ANUNCIO;
  }

  function di(texto) {
    let t = "";
    for (const byte of texto) t += String.fromCharCode(tabla[byte]);
    lector.textContent = t;
  }

  // A cells message (its kind byte first); false if it is not one. The whole message is checked before any
  // cell changes, so a bad one leaves the screen as it was.
  function celdas(b) {
    if (b.length > MAXIMO_BYTES_CELDAS + 1 + MAXIMO_BYTES_ANUNCIO) return false;
    const cambios = [];
    let anuncio = null;
    let i = 1;
    while (i < b.length) {
      if (b[i] === MARCA_DE_ANUNCIO) {
        anuncio = b.subarray(i + 1);
        if (!anuncioValido(anuncio)) return false;
        break;
      }
      if (i + 4 > b.length) return false;
      const [fila, columna, atributo, n] = [b[i], b[i + 1], b[i + 2], b[i + 3]];
      const fin = i + 4 + n;
      const fuera = fin > b.length || fin > MAXIMO_BYTES_CELDAS;
      if (fila >= FILAS || columna >= COLUMNAS || n === 0 || columna + n > COLUMNAS || fuera) {
        return false;
      }
      cambios.push([fila * COLUMNAS + columna, atributo, i + 4, n]);
      i += 4 + n;
    }
    const cambiadas = new Set();
    for (const [inicio, atributo, desde, n] of cambios) {
      for (let k = 0; k < n; ++k) {
        const cp = tabla[b[desde + k]];
        if (codigos[inicio + k] === cp && atributos[inicio + k] === atributo) continue;
        codigos[inicio + k] = cp;
        atributos[inicio + k] = atributo;
        cambiadas.add(Math.floor((inicio + k) / COLUMNAS));
      }
    }
    for (const f of cambiadas) dibujaFila(f);
    if (anuncio) di(anuncio);
    return true;
  }

  return {
    COLUMNAS,
    FILAS,
    ANCHO_CELDA,
    ALTO_CELDA,
    construye,
    limpia,
    mideCaracteres,
    preparaTabla,
    ponPaleta,
    celdas,
    // A cursor message's column, row and look; false if they are out of the screen.
    cursor(columna, fila, forma) {
      if (columna >= COLUMNAS || fila >= FILAS || forma > 2) return false;
      ponCursor(columna, fila, forma);
      return true;
    },
    ocultaCursor() {
      cursor.hidden = true;
    },
    // An announcement's text, in the code page; false if it is empty or too long.
    anuncia(texto) {
      if (!anuncioValido(texto)) return false;
      di(texto);
      return true;
    },
    // The quiz's greeting has come: until then, no cell can be shown.
    preparada: () => tabla !== null,
    olvidaTabla() {
      tabla = null;
    },
  };
})();
