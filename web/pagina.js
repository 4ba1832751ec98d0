"use strict";

// The keys and the layout: what a key or a touch sends the quiz, and the largest screen that fits. The
// screen, the sound and the session are in pantalla.js, sonido.js and conexion.js.
(() => {
  const SECUENCIAS = {
    ArrowUp: "\x1b[A",
    ArrowDown: "\x1b[B",
    ArrowRight: "\x1b[C",
    ArrowLeft: "\x1b[D",
    Enter: "\r",
    Escape: "\x1b",
  };
  const { COLUMNAS, FILAS, ANCHO_CELDA, ALTO_CELDA } = pantalla;
  const BORDE = 6;
  // Held upright, the keypad below the screen keeps its four rows of 48 px.
  const ALTO_MINIMO_TECLADO = 4 * 48 + 3 * 8 + 16;
  // Lines shorter than this are hard to read: held upright, the page says to turn the phone.
  const LINEA_LEGIBLE = 10;

  const elemento = document.getElementById("pantalla");
  const marco = document.getElementById("marco");
  const lienzo = document.getElementById("lienzo");
  const botones = document.getElementById("botones");
  const silencio = document.getElementById("silencio");
  const gire = document.getElementById("gire");

  // What a terminal would send for the key, or null for keys the quiz never reads.
  function secuencia(e) {
    if (e.isComposing || e.metaKey || (e.ctrlKey && !e.getModifierState("AltGraph"))) return null;
    if (Object.hasOwn(SECUENCIAS, e.key)) return e.altKey ? null : SECUENCIAS[e.key];
    const caracteres = [...e.key];
    if (caracteres.length !== 1) return null;
    const cp = caracteres[0].codePointAt(0);
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) ? null : e.key;
  }

  document.addEventListener("keydown", (e) => {
    const estado = conexion.estado();
    if (estado === "nombre") return;  // the name's field has the keys
    // A key typed with nothing else focused is the quiz's too.
    const foco = document.activeElement;
    if (estado !== "jugando" || (foco !== elemento && foco !== document.body)) return;
    const s = secuencia(e);
    if (s === null) {
      // Alt with an arrow is the browser's back and forward: not while the quiz has the keyboard.
      if (e.altKey && Object.hasOwn(SECUENCIAS, e.key)) e.preventDefault();
      return;
    }
    e.preventDefault();
    conexion.envia(s);
  });

  // A touch (or a click) on the screen is sent as a terminal reports a mouse press at that cell, counted
  // from 1: the quiz decides what it does there, as it does with keys.
  elemento.addEventListener("click", (e) => {
    if (conexion.estado() !== "jugando") return;
    const caja = elemento.getBoundingClientRect();
    const columna = Math.floor(((e.clientX - caja.left) / caja.width) * COLUMNAS) + 1;
    const fila = Math.floor(((e.clientY - caja.top) / caja.height) * FILAS) + 1;
    if (columna < 1 || columna > COLUMNAS || fila < 1 || fila > FILAS) return;
    conexion.envia(`\x1b[<0;${columna};${fila}M`);
  });

  for (const boton of document.querySelectorAll("#botones [data-tecla]")) {
    // The screen keeps the focus, so the keyboard goes on working after a touch.
    boton.addEventListener("pointerdown", (e) => e.preventDefault());
    boton.addEventListener("click", () => {
      conexion.envia(SECUENCIAS[boton.dataset.tecla] ?? boton.dataset.tecla);
      const estado = conexion.estado();
      if (estado === "jugando" || estado === "conectando") elemento.focus({ preventScroll: true });
    });
  }

  silencio.addEventListener("pointerdown", (e) => e.preventDefault());
  // A toggle keeps its label; whether it is on is aria-pressed, which the style shows too.
  silencio.addEventListener("click", () => {
    sonido.silencia(!sonido.silenciado());
    silencio.setAttribute("aria-pressed", String(sonido.silenciado()));
  });

  // The keys below the screen held upright, beside it held sideways on a phone, below it in a row otherwise.
  const vertical = matchMedia("(orientation: portrait)");
  const lateral = matchMedia("(orientation: landscape) and (max-height: 500px)");

  // The largest screen that fits whole, in cells of whole device pixels when that costs under a twentieth
  // of the size and keeps the proportions: then every line of a box falls at the same place in every cell.
  function ajustaTamano() {
    const ppp = window.devicePixelRatio || 1;
    let ancho = document.documentElement.clientWidth - 2 * BORDE;
    let alto = window.innerHeight - 2 * BORDE;
    if (vertical.matches) alto -= ALTO_MINIMO_TECLADO + gire.offsetHeight;
    else if (lateral.matches) ancho -= botones.offsetWidth;
    else alto -= botones.offsetHeight;
    const escala = Math.max(0.05, Math.min(ancho / (COLUMNAS * ANCHO_CELDA), alto / (FILAS * ALTO_CELDA)));
    let [ex, ey] = [escala, escala];
    const entera = Math.floor(ANCHO_CELDA * escala * ppp) / (ANCHO_CELDA * ppp);
    const alta = Math.round(ALTO_CELDA * entera * ppp) / (ALTO_CELDA * ppp);
    if (entera >= 0.95 * escala && Math.abs(alta / entera - 1) < 0.02) [ex, ey] = [entera, alta];
    marco.style.width = `${COLUMNAS * ANCHO_CELDA * ex}px`;
    marco.style.height = `${FILAS * ALTO_CELDA * ey}px`;
    lienzo.style.transform = `scale(${ex}, ${ey})`;
    const pequena = vertical.matches && ALTO_CELDA * ey < LINEA_LEGIBLE;
    if (gire.hidden === pequena) {
      gire.hidden = !pequena;
      ajustaTamano();  // the notice takes a line of its own
    }
  }

  window.addEventListener("resize", ajustaTamano);
  pantalla.construye();
  ajustaTamano();
  pantalla.mideCaracteres();
  conexion.arranca();
  document.documentElement.dataset.arrancada = "si";
  document.fonts?.ready.then(pantalla.mideCaracteres);
})();
