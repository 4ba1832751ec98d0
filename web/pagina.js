"use strict";

// What the browser tests read: window.__tonos lists the last tones received, as {hercios, ms}; each span of a
// row is a run of cells, one character each, and carries data-fg and data-bg (their colour numbers, which
// are also what paints them); #pantalla's data-estado
// says where the session stands (nombre, conectando, jugando, terminado, lleno, actualizar, perdido, error);
// #cursor carries data-forma (0 hidden, 1 underline, 2 block), data-columna and data-fila.
(() => {
  const COLUMNAS = 80;
  const FILAS = 25;
  const VERSION = 3;
  const HOLA = 1;
  const CELDAS = 2;
  const CURSOR = 3;
  const TONO = 4;
  const FIN = 5;
  const LLENO = 6;
  const ANUNCIO = 7;
  const ADMITIDO = 8;
  const RECHAZADO = 9;
  const EXPULSADO = 10;
  const EN_OTRA_PAGINA = 4001;  // the close code of a page whose quiz another page has taken
  const HASTA_EL_SIGUIENTE = 0xffff;
  const MAXIMO_BYTES_TECLA = 8;
  const MAXIMO_TONOS_LISTADOS = 100;  // what the tests read of the tones, kept from growing for ever
  // Every cell in a run of its own: no frame of 2000 cells is longer.
  const MAXIMO_BYTES_ANUNCIO = 1024;
  // In a cells message, where a run's row would be: the rest is what is said of the frame.
  const MARCA_DE_ANUNCIO = 0xff;
  const MAXIMO_BYTES_CELDAS = 1 + COLUMNAS * FILAS * 5;  // the runs, before any announcement
  const BYTES_HOLA = 2 + 256 * 2 + 16 * 3;

  const SECUENCIAS = {
    ArrowUp: "\x1b[A",
    ArrowDown: "\x1b[B",
    ArrowRight: "\x1b[C",
    ArrowLeft: "\x1b[D",
    Enter: "\r",
    Escape: "\x1b",
  };

  const pantalla = document.getElementById("pantalla");
  const marco = document.getElementById("marco");
  const lienzo = document.getElementById("lienzo");
  const botones = document.getElementById("botones");
  const aviso = document.getElementById("aviso");
  const avisoTexto = document.getElementById("aviso-texto");
  const avisoBoton = document.getElementById("aviso-boton");
  const lector = document.getElementById("lector");
  const silencio = document.getElementById("silencio");

  window.__tonos = [];

  const filas = [];
  const mostrados = [];  // each row's runs as its spans show them, so that only what changes is written
  const codigos = new Int32Array(COLUMNAS * FILAS);
  const atributos = new Int16Array(COLUMNAS * FILAS);
  let tabla = null;
  let socket = null;
  let estado = "nombre";

  const cursor = document.createElement("div");
  cursor.id = "cursor";
  cursor.hidden = true;
  cursor.dataset.forma = "0";
  lienzo.appendChild(cursor);

  function construyePantalla() {
    for (let f = 0; f < FILAS; ++f) {
      const fila = document.createElement("div");
      fila.className = "fila";
      filas.push(fila);
      mostrados.push([]);
    }
    pantalla.replaceChildren(...filas);
    limpiaPantalla();
  }

  function limpiaPantalla() {
    codigos.fill(0x20);
    atributos.fill(0x07);
    dibujaFilas();
    lector.textContent = "";
    ponCursor(0, 0, 0);
  }

  // Line and block characters drawn as masks so that they join across cells whatever fonts the machine has.
  const glifos = (() => {
    const W = 9;
    const H = 16;
    const CX = 4.5;
    const CY = 7.5;
    const D = 2;
    const GROSOR = [0, 1, 2, 1];
    const MEDIO = 0.5;

    const r = (x0, y0, x1, y1, opacidad = 1) =>
      `<rect x="${Math.min(x0, x1)}" y="${Math.min(y0, y1)}" width="${Math.abs(x1 - x0)}" ` +
      `height="${Math.abs(y1 - y0)}"${opacidad < 1 ? ` fill-opacity="${opacidad}"` : ""}/>`;

    // One line of an arm (0 up, 1 right, 2 down, 3 left) from the cell's edge to `fin` short of the centre
    // (negative: beyond it), `lado` off the arm's axis, `grosor` thick.
    function tramo(brazo, fin, lado, grosor) {
      const g = grosor / 2;
      switch (brazo) {
        case 0: return r(CX + lado - g, 0, CX + lado + g, CY - fin);
        case 2: return r(CX + lado - g, CY + fin, CX + lado + g, H);
        case 3: return r(0, CY + lado - g, CX - fin, CY + lado + g);
        default: return r(CX + fin, CY + lado - g, W, CY + lado + g);
      }
    }

    // Arms as four digits, up right down left: 0 none, 1 light, 2 heavy, 3 double.
    function lineas(brazos) {
      const peso = [...brazos].map(Number);
      let svg = "";
      for (let b = 0; b < 4; ++b) {
        if (peso[b] === 0) continue;
        const lados = b % 2 === 0 ? [3, 1] : [0, 2];
        const [p1, p2] = lados.map((l) => peso[l]);
        const hayDoble = p1 === 3 || p2 === 3;
        if (peso[b] !== 3) {
          let fin;
          if (hayDoble) fin = p1 && p2 ? D - MEDIO : -(D + MEDIO);
          else fin = -Math.max(GROSOR[p1], GROSOR[p2]) / 2;
          svg += tramo(b, fin, 0, GROSOR[peso[b]]);
          continue;
        }
        for (const [signo, propio, otro] of [[-1, p1, p2], [1, p2, p1]]) {
          let fin = -MEDIO;
          if (propio === 3) fin = D - MEDIO;
          else if (otro === 3) fin = -(D + MEDIO);
          svg += tramo(b, fin, signo * D, 1);
        }
      }
      return svg;
    }

    function discontinua(vertical, grosor, trozos) {
      const largo = vertical ? H : W;
      const paso = largo / trozos;
      let svg = "";
      for (let i = 0; i < trozos; ++i) {
        const a = i * paso + paso * 0.2;
        const z = (i + 1) * paso - paso * 0.2;
        svg += vertical ? r(CX - grosor / 2, a, CX + grosor / 2, z) : r(a, CY - grosor / 2, z, CY + grosor / 2);
      }
      return svg;
    }

    function arco(b1, b2) {
      const punto = (b, d) => [[CX, CY - d], [CX + d, CY], [CX, CY + d], [CX - d, CY]][b];
      const borde = (b) => [[CX, 0], [W, CY], [CX, H], [0, CY]][b];
      const [a, p, q, z] = [borde(b1), punto(b1, 3), punto(b2, 3), borde(b2)];
      return `<path d="M${a} L${p} Q${CX},${CY} ${q} L${z}" fill="none" stroke="#000" stroke-width="1"/>`;
    }

    const diagonal = (x0, y0, x1, y1) =>
      `<path d="M${x0},${y0} L${x1},${y1}" stroke="#000" stroke-width="1"/>`;

    const cuadrantes = (sup_izq, sup_der, inf_izq, inf_der) =>
      (sup_izq ? r(0, 0, W / 2, H / 2) : "") + (sup_der ? r(W / 2, 0, W, H / 2) : "") +
      (inf_izq ? r(0, H / 2, W / 2, H) : "") + (inf_der ? r(W / 2, H / 2, W, H) : "");

    const dibujos = new Map();
    const brazos0 = ["0101", "0202", "1010", "2020"];
    brazos0.forEach((b, i) => dibujos.set(0x2500 + i, lineas(b)));
    [[0, 1, 3], [0, 2, 3], [1, 1, 3], [1, 2, 3], [0, 1, 4], [0, 2, 4], [1, 1, 4], [1, 2, 4]].forEach(
        ([v, g, n], i) => dibujos.set(0x2504 + i, discontinua(v === 1, g, n)));
    const brazos1 = ("0110 0210 0120 0220 0011 0012 0021 0022 1100 1200 2100 2200 1001 1002 2001 2002 " +
                     "1110 1210 2110 1120 2120 2210 1220 2220 1011 1012 2011 1021 2021 2012 1022 2022 " +
                     "0111 0112 0211 0212 0121 0122 0221 0222 1101 1102 1201 1202 2101 2102 2201 2202 " +
                     "1111 1112 1211 1212 2111 1121 2121 2112 2211 1122 1221 2212 1222 2122 2221 2222").split(" ");
    brazos1.forEach((b, i) => dibujos.set(0x250c + i, lineas(b)));
    [[0, 1, 2], [0, 2, 2], [1, 1, 2], [1, 2, 2]].forEach(
        ([v, g, n], i) => dibujos.set(0x254c + i, discontinua(v === 1, g, n)));
    const brazos2 = ("0303 3030 0310 0130 0330 0013 0031 0033 1300 3100 3300 1003 3001 3003 1310 3130 " +
                     "3330 1013 3031 3033 0313 0131 0333 1303 3101 3303 1313 3131 3333").split(" ");
    brazos2.forEach((b, i) => dibujos.set(0x2550 + i, lineas(b)));
    [[1, 2], [3, 2], [3, 0], [1, 0]].forEach(([a, b], i) => dibujos.set(0x256d + i, arco(a, b)));
    dibujos.set(0x2571, diagonal(W, 0, 0, H));
    dibujos.set(0x2572, diagonal(0, 0, W, H));
    dibujos.set(0x2573, diagonal(W, 0, 0, H) + diagonal(0, 0, W, H));
    "0001 1000 0100 0010 0002 2000 0200 0020 0201 1020 0102 2010".split(" ").forEach(
        (b, i) => dibujos.set(0x2574 + i, lineas(b)));

    dibujos.set(0x2580, r(0, 0, W, H / 2));
    for (let n = 1; n <= 8; ++n) dibujos.set(0x2580 + n, r(0, H - (H * n) / 8, W, H));
    for (let n = 7; n >= 1; --n) dibujos.set(0x2589 + 7 - n, r(0, 0, (W * n) / 8, H));
    dibujos.set(0x2590, r(W / 2, 0, W, H));
    [0.25, 0.5, 0.75].forEach((o, i) => dibujos.set(0x2591 + i, r(0, 0, W, H, o)));
    dibujos.set(0x2594, r(0, 0, W, H / 8));
    dibujos.set(0x2595, r(W - W / 8, 0, W, H));
    [[0, 0, 1, 0], [0, 0, 0, 1], [1, 0, 0, 0], [1, 0, 1, 1], [1, 0, 0, 1], [1, 1, 1, 0], [1, 1, 0, 1],
     [0, 1, 0, 0], [0, 1, 1, 0], [0, 1, 1, 1]].forEach((q, i) => dibujos.set(0x2596 + i, cuadrantes(...q)));

    const hoja = document.createElement("style");
    document.head.appendChild(hoja);
    const conRegla = new Set();
    return {
      tiene: (cp) => dibujos.has(cp),
      // Only the glyphs the code page can show get a rule, once each.
      prepara(codigosDeTabla) {
        let reglas = "";
        for (const cp of codigosDeTabla) {
          if (!dibujos.has(cp) || conRegla.has(cp)) continue;
          conRegla.add(cp);
          const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${W} ${H}" ` +
                      `preserveAspectRatio="none" shape-rendering="crispEdges">${dibujos.get(cp)}</svg>`;
          reglas += `.g${cp.toString(16)}{--g:url("data:image/svg+xml,${encodeURIComponent(svg)}")}\n`;
        }
        hoja.textContent += reglas;
      },
    };
  })();

  // Control characters, lone surrogates and NUL are never put into the page's text.
  function mostrable(cp) {
    if (cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) || (cp >= 0xd800 && cp <= 0xdfff)) return 0x20;
    return cp;
  }

  // The cell's size before the screen is scaled, as the style sheet sets it.
  const ANCHO_CELDA = 9;
  const ALTO_CELDA = 16;
  const BORDE = 6;
  // Held upright, the keypad below the screen keeps at least four rows of 48 px.
  const ALTO_MINIMO_TECLADO = 4 * 48 + 3 * 8 + 16;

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
    pantalla.style.setProperty("--relleno", `${rellenoComun}px`);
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
  const colores = document.createElement("style");
  document.head.appendChild(colores);

  function ponPaleta(v, desde) {
    let reglas = "";
    for (let n = 0; n < 16; ++n) {
      const [r, g, b] = [0, 1, 2].map((k) => v.getUint8(desde + 3 * n + k));
      reglas += `[data-fg="${n}"]{color:rgb(${r},${g},${b})}[data-bg="${n}"]{background-color:rgb(${r},${g},${b})}\n`;
    }
    colores.textContent = reglas;
  }

  function anuncia(b) {
    if (!anuncioValido(b.subarray(1))) return fallo();
    di(b.subarray(1));
  }

  function anuncioValido(texto) {
    return texto.length >= 1 && texto.length <= MAXIMO_BYTES_ANUNCIO;
  }

  function di(texto) {
    let t = "";
    for (const byte of texto) t += String.fromCharCode(tabla[byte]);
    lector.textContent = t;
  }

  function muestraAviso(nuevoEstado, mensaje, boton) {
    estado = nuevoEstado;
    pantalla.dataset.estado = estado;
    avisoTexto.textContent = mensaje;
    avisoBoton.hidden = !boton;
    if (boton) avisoBoton.textContent = boton;
    aviso.hidden = false;
    if (boton) avisoBoton.focus({ preventScroll: true });
  }

  function termina(nuevoEstado, mensaje, boton) {
    const s = socket;
    socket = null;
    cursor.hidden = true;  // the quiz shows it again as it ends; over the notice it only distracts
    muestraAviso(nuevoEstado, mensaje, boton);
    if (s && s.readyState <= WebSocket.OPEN) s.close();
  }

  function fallo() {
    termina("error", "El aula ha enviado datos que esta página no entiende: recargue la página.", "Recargar");
  }

  function hola(b) {
    if (b[1] !== VERSION) {
      termina("actualizar", "La aplicación se ha actualizado: recargue la página.", "Recargar");
      return;
    }
    if (b.length !== BYTES_HOLA) return fallo();
    const v = new DataView(b.buffer, b.byteOffset, b.byteLength);
    tabla = new Uint16Array(256);
    for (let i = 0; i < 256; ++i) tabla[i] = mostrable(v.getUint16(2 + 2 * i, true));
    ponPaleta(v, 2 + 256 * 2);
    glifos.prepara(tabla);
    mideCaracteres();
    estado = "jugando";
    pantalla.dataset.estado = estado;
    aviso.hidden = true;
    pantalla.focus({ preventScroll: true });
  }

  // The whole message is checked before any cell changes, so a bad one leaves the screen as it was.
  function celdas(b) {
    if (b.length > MAXIMO_BYTES_CELDAS + 1 + MAXIMO_BYTES_ANUNCIO) return fallo();
    const cambios = [];
    let anuncio = null;
    let i = 1;
    while (i < b.length) {
      if (b[i] === MARCA_DE_ANUNCIO) {
        anuncio = b.subarray(i + 1);
        if (!anuncioValido(anuncio)) return fallo();
        break;
      }
      if (i + 4 > b.length) return fallo();
      const [fila, columna, atributo, n] = [b[i], b[i + 1], b[i + 2], b[i + 3]];
      const fin = i + 4 + n;
      const fuera = fin > b.length || fin > MAXIMO_BYTES_CELDAS;
      if (fila >= FILAS || columna >= COLUMNAS || n === 0 || columna + n > COLUMNAS || fuera) {
        return fallo();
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
  }

  const audio = {
    contexto: null,
    volumen: null,
    oscilador: null,
    silenciado: false,
    // Only from a gesture may a page make sound.
    abre() {
      if (this.contexto) return;
      try {
        this.contexto = new AudioContext();
        this.volumen = this.contexto.createGain();
        this.volumen.gain.value = this.silenciado ? 0 : 0.08;
        this.volumen.connect(this.contexto.destination);
      } catch {
        this.contexto = null;
      }
    },
    toca(hercios, ms) {
      if (!this.contexto) return;
      if (this.contexto.state === "suspended") this.contexto.resume();
      if (this.oscilador) this.oscilador.stop();
      this.oscilador = null;
      if (hercios === 0) return;
      const o = this.contexto.createOscillator();
      o.type = "square";
      o.frequency.value = hercios;
      o.connect(this.volumen);
      o.start();
      if (ms !== HASTA_EL_SIGUIENTE) o.stop(this.contexto.currentTime + ms / 1000);
      this.oscilador = o;
    },
    silencia(si) {
      this.silenciado = si;
      if (this.volumen) this.volumen.gain.value = si ? 0 : 0.08;
    },
  };

  // Every tone is seen too, on the frame around the screen, sound or no sound: a flash as it starts (a
  // steady mark with reduced motion) that lasts as long as the tone. A flash never starts sooner than a
  // third of a second after the one before (350 ms, so that timers a little early cannot make it four in a
  // second); a tone that comes sooner shows from then on.
  const senal = {
    inicio: -Infinity,
    temporizador: 0,
    muestra(hercios, ms) {
      clearTimeout(this.temporizador);
      if (hercios === 0) return this.apaga();
      if (marco.hasAttribute("data-tono")) return this.dura(ms);
      const espera = this.inicio + 350 - performance.now();
      if (espera > 0) this.temporizador = setTimeout(() => this.enciende(ms), Math.ceil(espera));
      else this.enciende(ms);
    },
    enciende(ms) {
      this.inicio = performance.now();
      marco.setAttribute("data-tono", "");
      this.dura(ms);
    },
    dura(ms) {
      if (ms !== HASTA_EL_SIGUIENTE) this.temporizador = setTimeout(() => this.apaga(), ms);
    },
    apaga() {
      marco.removeAttribute("data-tono");
    },
  };

  function suena(hercios, ms) {
    audio.toca(hercios, ms);
    senal.muestra(hercios, ms);
  }

  function recibe(datos) {
    if (!(datos instanceof ArrayBuffer)) return fallo();
    const b = new Uint8Array(datos);
    if (b.length === 0) return fallo();
    // Who the pupil is comes before the quiz's greeting.
    if (b[0] === ADMITIDO) return admitido(b);
    if (b[0] === RECHAZADO) {
      termina("nombre", "", null);
      entrada.olvida();
      return pideNombre(new TextDecoder().decode(b.subarray(1)));
    }
    if (b[0] === EXPULSADO) {
      entrada.olvida(true);
      return termina("expulsado", "El profesor ha cerrado su sesión.", null);
    }
    if (!tabla && b[0] !== LLENO) return b[0] === HOLA && b.length >= 2 ? hola(b) : fallo();
    switch (b[0]) {
      case CELDAS:
        return celdas(b);
      case CURSOR:
        if (b.length !== 4 || b[1] >= COLUMNAS || b[2] >= FILAS || b[3] > 2) return fallo();
        return ponCursor(b[1], b[2], b[3]);
      case TONO: {
        if (b.length !== 5) return fallo();
        const hercios = b[1] | (b[2] << 8);
        const ms = b[3] | (b[4] << 8);
        window.__tonos.push({ hercios, ms });
        if (window.__tonos.length > MAXIMO_TONOS_LISTADOS) window.__tonos.shift();
        return suena(hercios, ms);
      }
      case FIN:
        if (b.length !== 2) return fallo();
        entrada.olvida();
        suena(0, 0);
        return termina("terminado", "Ha terminado el ejercicio.", "Empezar de nuevo");
      case ANUNCIO:
        return anuncia(b);
      case LLENO:
        if (b.length !== 1) return fallo();
        return termina("lleno", "El aula está llena: inténtelo dentro de un rato.", "Volver a intentarlo");
      default:
        return fallo();
    }
  }

  function empieza() {
    audio.abre();
    limpiaPantalla();
    tabla = null;
    estado = "conectando";
    pantalla.dataset.estado = estado;
    avisoTexto.textContent = "Conectando con el aula…";
    avisoBoton.hidden = true;
    const esquema = location.protocol === "https:" ? "wss:" : "ws:";
    const s = new WebSocket(`${esquema}//${location.host}/sesion`);
    s.binaryType = "arraybuffer";
    socket = s;
    s.onopen = () => s.send(entrada.presentacion());
    s.onmessage = (e) => {
      if (socket === s) recibe(e.data);
    };
    s.onclose = (e) => {
      if (socket !== s) return;
      suena(0, 0);
      termina("perdido", motivoDelCierre(e.code, e.reason), entrada.vuelve() ? "Volver al ejercicio" : "Empezar de nuevo");
    };
  }

  // How long the aula waited for a key, from the seconds its close carries: "60 minutos", "1 segundo".
  function espera(razon) {
    if (!/^[1-9][0-9]{0,8}$/.test(razon)) return null;
    const segundos = Number(razon);
    const [n, unidad] = segundos % 60 === 0 ? [segundos / 60, "minuto"] : [segundos, "segundo"];
    return `${n} ${unidad}${n === 1 ? "" : "s"}`;
  }

  // A session the aula closed without saying the quiz ended: the close code says why.
  function motivoDelCierre(codigo, razon) {
    switch (codigo) {
      case 1000: {
        const cuanto = espera(razon);
        return cuanto ? `La sesión se ha cerrado tras ${cuanto} sin pulsar ninguna tecla.`
                      : "La sesión se ha cerrado porque no se ha pulsado ninguna tecla en mucho tiempo.";
      }
      case 1001:
        return "El aula se ha cerrado.";
      case 1011:
        return "El ejercicio no ha podido seguir en el aula.";
      case EN_OTRA_PAGINA:
        return "El ejercicio sigue en otra pestaña o en otro aparato.";
      default:
        return "Se ha perdido la conexión con el aula.";
    }
  }

  function admitido(b) {
    const texto = new TextDecoder().decode(b.subarray(1));
    const salto = texto.indexOf("\n");
    if (salto < 0) return fallo();
    entrada.admitido(texto.slice(0, salto), texto.slice(salto + 1));
  }

  function pideNombre(motivo) {
    estado = "nombre";
    pantalla.dataset.estado = estado;
    avisoTexto.textContent = "";
    avisoBoton.hidden = true;
    aviso.hidden = false;
    entrada.pide(motivo, empieza);
  }

  function envia(tecla) {
    if (estado !== "jugando" || !socket || socket.readyState !== WebSocket.OPEN) return;
    if (new TextEncoder().encode(tecla).length > MAXIMO_BYTES_TECLA) return;
    socket.send(tecla);
  }

  // What a terminal would send for the key, or null for keys the quiz never reads.
  function secuencia(e) {
    if (e.isComposing || e.metaKey || (e.ctrlKey && !e.getModifierState("AltGraph"))) return null;
    if (Object.hasOwn(SECUENCIAS, e.key)) return e.altKey ? null : SECUENCIAS[e.key];
    const caracteres = [...e.key];
    if (caracteres.length !== 1) return null;
    const cp = caracteres[0].codePointAt(0);
    return cp < 0x20 || (cp >= 0x7f && cp <= 0x9f) ? null : e.key;
  }

  function botonDeAviso() {
    if (estado === "actualizar" || estado === "error") location.reload();
    else empieza();
  }

  document.addEventListener("keydown", (e) => {
    if (estado === "nombre") return;  // the name's field has the keys
    // A key typed with nothing else focused is the quiz's too.
    const foco = document.activeElement;
    if (estado !== "jugando" || (foco !== pantalla && foco !== document.body)) return;
    const s = secuencia(e);
    if (s === null) {
      // Alt with an arrow is the browser's back and forward: not while the quiz has the keyboard.
      if (e.altKey && Object.hasOwn(SECUENCIAS, e.key)) e.preventDefault();
      return;
    }
    e.preventDefault();
    envia(s);
  });

  aviso.addEventListener("click", (e) => {
    if (e.target === avisoBoton) botonDeAviso();
  });

  // A phone unlocked, a tab shown again: the quiz it left is taken up again.
  document.addEventListener("visibilitychange", () => {
    if (document.visibilityState === "visible" && estado === "perdido" && entrada.vuelve()) empieza();
  });

  for (const boton of document.querySelectorAll("#botones [data-tecla]")) {
    // The screen keeps the focus, so the keyboard goes on working after a touch.
    boton.addEventListener("pointerdown", (e) => e.preventDefault());
    boton.addEventListener("click", () => {
      envia(SECUENCIAS[boton.dataset.tecla] ?? boton.dataset.tecla);
      if (estado === "jugando" || estado === "conectando") pantalla.focus({ preventScroll: true });
    });
  }

  silencio.addEventListener("pointerdown", (e) => e.preventDefault());
  // A toggle keeps its label; whether it is on is aria-pressed, which the style shows too.
  silencio.addEventListener("click", () => {
    audio.silencia(!audio.silenciado);
    silencio.setAttribute("aria-pressed", String(audio.silenciado));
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
    if (vertical.matches) alto -= ALTO_MINIMO_TECLADO;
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
  }

  window.addEventListener("resize", ajustaTamano);
  construyePantalla();
  ajustaTamano();
  mideCaracteres();
  if (entrada.vuelve()) empieza();
  else pideNombre("");
  document.fonts?.ready.then(mideCaracteres);
})();
