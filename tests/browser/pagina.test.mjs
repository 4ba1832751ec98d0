// The page against a stand-in server that plays the protocol's messages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { abreNavegador, cajaDeCelda, celdasDeFila, coloresDeFila, conNombre, mensaje, paleta, Pantalla, pixeles, simulaAula, sirvePagina, textoDeFila,
         URL_PAGINA } from "./navegador.mjs";

let navegador;
before(async () => (navegador = await abreNavegador()));
after(async () => navegador?.close());

const AMARILLO_SOBRE_AZUL = 0x1e;

// The title box as the quiz shows it: nine rows of yellow on blue from column 26, with a blue frame above.
function pantallaDeTitulo() {
  const p = new Pantalla();
  p.caja(20, 2, 59, 6, 0x1f).escribe(4, 30, 0x1f, "Línea doble ═ y esquinas");
  for (let f = 8; f <= 16; ++f) p.escribe(f, 25, AMARILLO_SOBRE_AZUL, " ".repeat(28));
  p.escribe(11, 25, AMARILLO_SOBRE_AZUL, "      TRIVELMANDUSA_1       ");
  return p;
}

// A page on the stand-in server; `guion` plays each session the page opens.
async function paginaSimulada(guion, opciones = {}) {
  const contexto = await navegador.newContext(opciones);
  await conNombre(contexto, "Ana");
  const pagina = await contexto.newPage();
  await sirvePagina(pagina);
  const sesiones = await simulaAula(pagina, guion);
  await pagina.goto(URL_PAGINA);
  return { pagina, sesiones, cierra: () => contexto.close() };
}

// Hello, the first full frame and the cursor, as every session begins.
function saluda(sesion, pantalla = pantallaDeTitulo()) {
  sesion.pantalla = pantalla;
  sesion.envia(mensaje.hola());
  sesion.envia(pantalla.marco());
  sesion.envia(mensaje.cursor(0, 0, 0));
}

async function esperaEstado(pagina, estado) {
  await pagina.waitForSelector(`#pantalla[data-estado="${estado}"]`);
}

describe("the first screen", () => {
  test("waits for the name, then draws the first frame in its colours and sends no key for the Enter",
       async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      assert.equal(await pagina.locator("label[for=nombre]").textContent(), "Escriba su nombre y pulse Intro");
      assert.equal(await pagina.inputValue("#nombre"), "Ana");
      assert.equal(sesiones.length, 0);
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      await pagina.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("TRIVEL"));

      assert.equal(await pagina.locator("#pantalla > .fila").count(), 25);
      for (let f = 0; f < 25; ++f) assert.equal([...(await textoDeFila(pagina, f))].length, 80, `fila ${f}`);
      assert.equal((await textoDeFila(pagina, 11)).slice(25, 53), "      TRIVELMANDUSA_1       ");
      assert.deepEqual(await coloresDeFila(pagina, 11, 25, 2), [[14, 1], [14, 1]]);
      assert.deepEqual(await coloresDeFila(pagina, 11, 24, 1), [[7, 0]]);
      const celda = (await celdasDeFila(pagina, 11))[29];
      assert.deepEqual([celda.color, celda.fondo], ["rgb(255, 255, 85)", "rgb(0, 0, 170)"]);
      assert.match(await textoDeFila(pagina, 4), /Línea doble ═ y esquinas/);
      // The browser's find sees words across cells, and a copy of rows is their lines of text.
      assert.ok(await pagina.evaluate(() => window.find("Línea doble ═ y esquinas")));
      const copia = await pagina.evaluate(() => {
        const filas = document.querySelectorAll("#pantalla > .fila");
        getSelection().setBaseAndExtent(filas[10], 0, filas[12], 0);
        return getSelection().toString();
      });
      assert.equal(copia, `${" ".repeat(80)}\n${" ".repeat(25)}      TRIVELMANDUSA_1       ${" ".repeat(27)}\n`);
      assert.ok(await pagina.locator("#aviso").isHidden());
      assert.ok(await pagina.locator("#cursor").isHidden());
      assert.equal(await pagina.evaluate(() => document.activeElement.id), "pantalla");
      assert.equal(sesiones[0].presentacion, "\nAna");
      assert.deepEqual(sesiones[0].teclas, []);
    } finally {
      await cierra();
    }
  });

  test("every colour number paints the classic palette's colour, bright backgrounds included", async () => {
    assert.equal(paleta.length, 16);
    const p = pantallaDeTitulo();
    for (let n = 0; n < 16; ++n) p.escribe(20, n, (n << 4) | (15 - n), "x");
    const { pagina, cierra } = await paginaSimulada((s) => saluda(s, p));
    try {
      await pagina.keyboard.press("Enter");
      await pagina.waitForFunction(() => document.querySelectorAll("#pantalla > .fila")[20].textContent.startsWith("x"));
      const pintados = (await celdasDeFila(pagina, 20)).slice(0, 16).map((c) => [c.fondo, c.color]);
      assert.deepEqual(pintados, paleta.map((fondo, n) => [fondo, paleta[15 - n]]));
    } finally {
      await cierra();
    }
  });

  test("box characters stay in the text but are drawn so that lines join from cell to cell", async () => {
    const { pagina, cierra } = await paginaSimulada(saluda, { viewport: { width: 1440, height: 900 } });
    try {
      await pagina.keyboard.press("Enter");
      await pagina.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("╔"));
      assert.equal((await textoDeFila(pagina, 2)).slice(20, 60), "╔" + "═".repeat(38) + "╗");
      assert.match((await celdasDeFila(pagina, 2))[21].mascara, /svg/);

      // Down the top side of the box every pixel column meets white somewhere, across every cell boundary.
      const caja = await pagina.locator("#pantalla > .fila:nth-child(3)").boundingBox();
      const celda = caja.width / 80;
      const imagen = pixeles(await pagina.screenshot({ clip: caja }));
      const blanco = (x) => [...Array(imagen.alto).keys()].some((y) => imagen.en(x, y).every((v) => v > 200));
      const desde = Math.ceil(celda * 20.8);
      const hasta = Math.floor(celda * 59.2);
      const huecos = [];
      for (let x = desde; x < hasta; ++x) if (!blanco(x)) huecos.push(x);
      assert.deepEqual(huecos, []);
      // ...and the vertical sides meet the rows above and below with no gap either.
      const lado = await cajaDeCelda(pagina, 3, 20);
      const columna = pixeles(await pagina.screenshot({
        clip: { x: lado.x, y: lado.y - lado.height, width: lado.width, height: lado.height * 3 } }));
      const filas = [...Array(columna.alto).keys()].filter(
          (y) => ![...Array(columna.ancho).keys()].some((x) => columna.en(x, y).every((v) => v > 200)));
      assert.ok(filas.every((y) => y < lado.height * 0.45), `filas sin línea: ${filas}`);
    } finally {
      await cierra();
    }
  });

  test("a screen drawn over others shows just what it shows drawn on its own", async () => {
    // Runs that split and merge, change colour only, and turn from text to drawn lines and back.
    const encima = new Pantalla().caja(0, 0, 79, 24, 0x1e).caja(24, 3, 55, 8, 0x02)
                                 .escribe(4, 20, 0x4f, "═ Línea ═ ║");
    const ultima = pantallaDeTitulo().escribe(2, 40, 0x1f, "╦").escribe(11, 25, 0x4e, "El final");
    const spans = (pagina) => pagina.evaluate(() => [...document.querySelectorAll("#pantalla > .fila")].map((f) =>
        [...f.children].map((s) => [s.textContent, s.className, s.dataset.fg, s.dataset.bg, s.style.cssText])));
    const dibuja = async (pantallas) => {
      const { pagina, cierra } = await paginaSimulada((s) => {
        saluda(s, pantallas[0]);
        for (const p of pantallas.slice(1)) {
          s.pantalla.celdas = p.celdas;
          s.envia(s.pantalla.marco());
        }
      });
      try {
        await pagina.keyboard.press("Enter");
        await pagina.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("El final"));
        return await spans(pagina);
      } finally {
        await cierra();
      }
    };
    assert.deepEqual(await dibuja([pantallaDeTitulo(), encima, pantallaDeTitulo(), ultima]), await dibuja([ultima]));
  });

  test("at every size the whole screen fits, as large as it can, with no sideways scroll and keys for a thumb",
       async (t) => {
    // [width, height, device pixels per px, a touch screen], and where the keys go.
    const tamanos = [[320, 568, 2, true, "debajo"], [390, 844, 3, true, "debajo"], [844, 390, 3, true, "al lado"],
                     [820, 1180, 2, true, "debajo"], [1366, 768, 1, false, "debajo"], [1920, 1080, 1, false, "debajo"]];
    for (const [width, height, deviceScaleFactor, tactil, teclas] of tamanos) {
      const ventana = `${width}x${height}`;
      const { pagina, cierra } = await paginaSimulada(saluda, { viewport: { width, height }, deviceScaleFactor,
                                                               isMobile: tactil, hasTouch: tactil });
      try {
        const medidas = await pagina.evaluate(() => {
          const caja = (e) => e.getBoundingClientRect().toJSON();
          const fila = document.querySelector("#pantalla > .fila");
          const celda = { width: caja(fila).width / 80, height: caja(fila).height };
          const escala = celda.width / 9;
          return {
            pantalla: caja(document.querySelector("#pantalla")),
            botones: caja(document.querySelector("#botones")),
            teclas: [...document.querySelectorAll("#botones button")].map(caja),
            celda,
            letra: parseFloat(getComputedStyle(fila).fontSize) * escala,
            desborde: document.documentElement.scrollWidth - document.documentElement.clientWidth,
            // How far the end of the last run of each row is from the end of the row.
            deriva: Math.max(...[...document.querySelectorAll("#pantalla > .fila")].map(
                (f) => Math.abs(caja(f.lastChild).right - caja(f).right))),
            viewport: document.querySelector('meta[name="viewport"]').content,
          };
        });
        const { pantalla: p, botones: b, celda } = medidas;
        const teclaMenor = [Math.min(...medidas.teclas.map((k) => k.width)), Math.min(...medidas.teclas.map((k) => k.height))];
        t.diagnostic(`${ventana}: pantalla ${p.width.toFixed(1)} x ${p.height.toFixed(1)} en (${p.x.toFixed(1)}, ` +
                     `${p.y.toFixed(1)}), celdas ${celda.width.toFixed(2)} x ${celda.height.toFixed(2)}, letra ` +
                     `${medidas.letra.toFixed(1)} px, la tecla menor ${teclaMenor.map((v) => v.toFixed(0)).join(" x ")}`);
        assert.ok(p.x >= 0 && p.y >= 0 && p.x + p.width <= width && p.y + p.height <= height, `${ventana}: no cabe`);
        assert.equal(medidas.desborde, 0, `${ventana}: se desplaza de lado`);
        assert.ok(medidas.deriva < Math.max(0.5, celda.width / 10), `${ventana}: las celdas derivan ${medidas.deriva} px`);
        assert.ok(Math.abs(p.height / p.width - 400 / 720) < 0.01, `${ventana}: proporciones ${p.width} x ${p.height}`);
        assert.ok(teclaMenor[0] >= 48 && teclaMenor[1] >= 48, `${ventana}: teclas de ${teclaMenor}`);
        assert.doesNotMatch(medidas.viewport, /maximum-scale|user-scalable/, "the browser's zoom stays");
        for (const k of medidas.teclas) assert.ok(k.x >= 0 && k.x + k.width <= width && k.y + k.height <= height, ventana);
        if (teclas === "debajo") assert.ok(b.y >= p.y + p.height, `${ventana}: teclas debajo`);
        else assert.ok(b.x >= p.x + p.width, `${ventana}: teclas al lado`);
        // As large as it can: a tenth larger would not fit beside or above the keys.
        const libre = teclas === "debajo" ? [width, height - b.height] : [width - b.width, height];
        assert.ok(p.width * 1.1 > libre[0] || p.height * 1.1 > libre[1], `${ventana}: sobra sitio`);
        if (width >= 1366) {
          assert.ok(Number.isInteger(celda.width) && Number.isInteger(celda.height), `${ventana}: ${celda.width}`);
        }
        // Held upright, the full width.
        if (height > width) assert.ok(p.width >= 0.95 * (width - 12), `${ventana}: ${p.width}`);
      } finally {
        await cierra();
      }
    }
  });

  test("a smaller window makes the screen smaller", async () => {
    const { pagina, cierra } = await paginaSimulada(saluda, { viewport: { width: 1440, height: 900 } });
    try {
      const antes = (await pagina.locator("#pantalla").boundingBox()).width;
      await pagina.setViewportSize({ width: 720, height: 900 });
      await pagina.waitForFunction((a) => document.querySelector("#pantalla").getBoundingClientRect().width < a, antes);
      assert.ok((await pagina.locator("#pantalla").boundingBox()).width <= 720);
    } finally {
      await cierra();
    }
  });
});

describe("keys", () => {
  test("each key goes out as the bytes a terminal sends, and the browser's own action is suppressed",
       async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      await pagina.evaluate(() => {
        window.__impedidas = [];
        window.addEventListener("keydown", (e) => e.key !== "Shift" && window.__impedidas.push([e.key, e.defaultPrevented]));
      });
      const casos = [["ArrowUp", "\x1b[A"], ["ArrowDown", "\x1b[B"], ["ArrowRight", "\x1b[C"],
                     ["ArrowLeft", "\x1b[D"], ["Enter", "\r"], ["Escape", "\x1b"], ["5", "5"], ["c", "c"],
                     ["Shift+KeyC", "C"], [" ", " "]];
      for (const [tecla, enviada] of casos) {
        await pagina.keyboard.press(tecla);
        assert.equal(await sesiones[0].siguienteTecla(), enviada, tecla);
      }
      // Letters beyond the test keyboard's layout arrive as a keyboard with them would send them.
      for (const letra of ["ñ", "ç"]) {
        await pagina.$eval("#pantalla", (p, key) => p.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true,
                                                                                              cancelable: true })),
                           letra);
        assert.equal(await sesiones[0].siguienteTecla(), letra);
      }
      assert.deepEqual((await pagina.evaluate(() => window.__impedidas)).filter(([, impedida]) => !impedida), []);

      // Keys the quiz never reads go nowhere and keep their usual meaning.
      for (const tecla of ["Control+c", "F5", "Tab", "Shift"]) await pagina.keyboard.press(tecla);
      await pagina.locator("#pantalla").focus();
      await pagina.keyboard.press("1");
      assert.equal(await sesiones[0].siguienteTecla(), "1");
      assert.deepEqual(sesiones[0].teclas, []);
    } finally {
      await cierra();
    }
  });

  test("the touch buttons send their keys and leave the keyboard on the screen", async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda, { hasTouch: true });
    try {
      await pagina.locator("#nombre").press("Enter");
      await esperaEstado(pagina, "jugando");
      const casos = [["↑", "\x1b[A"], ["↓", "\x1b[B"], ["←", "\x1b[D"], ["→", "\x1b[C"], ["Intro", "\r"],
                     ["Esc", "\x1b"], ["c", "c"], ["1", "1"], ["6", "6"]];
      for (const [rotulo, enviada] of casos) {
        await pagina.locator("#botones button", { hasText: new RegExp(`^${rotulo}$`) }).tap();
        assert.equal(await sesiones[0].siguienteTecla(), enviada, rotulo);
      }
      assert.equal(await pagina.evaluate(() => document.activeElement.id), "pantalla");
      await pagina.keyboard.press("ArrowDown");
      assert.equal(await sesiones[0].siguienteTecla(), "\x1b[B");
    } finally {
      await cierra();
    }
  });
});

describe("what the quiz says besides cells", () => {
  test("the cursor follows its messages, and tones are played and listed", async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      sesiones[0].envia(mensaje.cursor(79, 24, 1));
      await pagina.waitForSelector("#cursor:not([hidden])");
      const cursor = await pagina.locator("#cursor").boundingBox();
      const celda = await cajaDeCelda(pagina, 24, 79);
      assert.ok(Math.abs(cursor.x - celda.x) < 1 && Math.abs(cursor.y - celda.y) < 1);
      sesiones[0].envia(mensaje.cursor(3, 2, 2));
      await pagina.waitForSelector('#cursor[data-forma="2"][data-columna="3"][data-fila="2"]');
      sesiones[0].envia(mensaje.cursor(3, 2, 0));
      await pagina.waitForSelector("#cursor", { state: "hidden" });

      sesiones[0].envia(mensaje.tono(100, 50));
      sesiones[0].envia(mensaje.tono(440, 0xffff));
      sesiones[0].envia(mensaje.tono(0, 0));
      await pagina.waitForFunction(() => window.__tonos.length === 3);
      assert.deepEqual(await pagina.evaluate(() => window.__tonos),
                       [{ hercios: 100, ms: 50 }, { hercios: 440, ms: 0xffff }, { hercios: 0, ms: 0 }]);

      // A toggle: its name stays, aria-pressed says whether the sound is off.
      const silencio = pagina.getByRole("button", { name: "Silenciar" });
      await silencio.click();
      assert.equal(await silencio.getAttribute("aria-pressed"), "true");
      sesiones[0].envia(mensaje.tono(100, 50));
      await pagina.waitForFunction(() => window.__tonos.length === 4);
      await silencio.click();
      assert.equal(await silencio.getAttribute("aria-pressed"), "false");
      assert.equal(await pagina.evaluate(() => document.activeElement.id), "pantalla");
    } finally {
      await cierra();
    }
  });

  test("every tone shows on the frame for as long as it sounds, muted or not, and flashes at most 3 a second",
       async () => {
    for (const reducedMotion of ["no-preference", "reduce"]) {
      const { pagina, sesiones, cierra } = await paginaSimulada(saluda, { reducedMotion });
      try {
        await pagina.keyboard.press("Enter");
        await esperaEstado(pagina, "jugando");
        await pagina.getByRole("button", { name: "Silenciar" }).click();
        // Each time the mark comes on or goes off, and how the frame looks while it is on.
        await pagina.evaluate(() => {
          const marco = document.querySelector("#marco");
          window.__senal = [];
          new MutationObserver(() => {
            const on = marco.hasAttribute("data-tono");
            window.__senal.push({ on, t: performance.now(), animacion: getComputedStyle(marco).animationName,
                                  fondo: getComputedStyle(marco).backgroundColor });
          }).observe(marco, { attributes: true, attributeFilter: ["data-tono"] });
        });
        // The wrong answer's tone, then two more in quick succession.
        sesiones[0].envia(mensaje.tono(100, 50));
        await pagina.waitForFunction(() => window.__senal.length === 2);
        sesiones[0].envia(mensaje.tono(100, 50));
        sesiones[0].envia(mensaje.tono(200, 50));
        await pagina.waitForFunction(() => window.__senal.length === 4);
        const senal = await pagina.evaluate(() => window.__senal);
        assert.deepEqual(senal.map((c) => c.on), [true, false, true, false], reducedMotion);
        const encendida = senal[1].t - senal[0].t;
        assert.ok(encendida >= 45 && encendida < 200, `${reducedMotion}: ${encendida} ms`);
        assert.ok(senal[2].t - senal[0].t >= 1000 / 3, `${reducedMotion}: ${senal[2].t - senal[0].t} ms`);
        assert.equal(senal[0].animacion, reducedMotion === "reduce" ? "none" : "destello");
        if (reducedMotion === "reduce") assert.equal(senal[0].fondo, "rgb(170, 0, 0)");
      } finally {
        await cierra();
      }
    }
  });

  test("the live region says what the quiz announces, in the code page's characters", async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      const lector = pagina.locator("#lector");
      assert.equal(await lector.getAttribute("aria-live"), "polite");
      assert.equal(await lector.textContent(), "");
      for (const texto of ["Pregunta: ¿En qué período apareció ? : 1. En el Neolítico", "2. En el Paleolítico"]) {
        sesiones[0].envia(mensaje.anuncio(texto));
        await pagina.waitForFunction((t) => document.querySelector("#lector").textContent === t, texto);
      }
      // Said with the frame it describes: the cells are drawn and the text said.
      const texto = "3. En la Edad del Bronce";
      sesiones[0].envia(mensaje.celdasConAnuncio(Buffer.from([2, 5, 0, 0x1f, 3, 0x33, 0x2e, 0x20]), texto));
      await pagina.waitForFunction((t) => document.querySelector("#lector").textContent === t, texto);
      assert.equal((await textoDeFila(pagina, 5)).slice(0, 3), "3. ");
    } finally {
      await cierra();
    }
  });
});

describe("the end of a session", () => {
  test("the ended message offers a new session, which plays from its own hello", async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      sesiones[0].envia(mensaje.fin(0));
      sesiones[0].cierra();
      await esperaEstado(pagina, "terminado");
      assert.equal(await pagina.locator("#aviso-texto").textContent(), "Ha terminado el ejercicio.");
      await pagina.keyboard.press("Escape");
      assert.equal(sesiones.length, 1);
      await pagina.getByRole("button", { name: "Empezar de nuevo" }).click();
      await esperaEstado(pagina, "jugando");
      assert.equal(sesiones.length, 2);
      await pagina.keyboard.press("c");
      assert.equal(await sesiones[1].siguienteTecla(), "c");
      assert.deepEqual(sesiones[0].teclas, []);
    } finally {
      await cierra();
    }
  });

  test("a full room, a newer protocol and each way the aula closes a session say what to do", async () => {
    const casos = [
      [(s) => s.envia(mensaje.lleno()), "lleno", "El aula está llena: inténtelo dentro de un rato."],
      [(s) => s.envia(mensaje.hola(4)), "actualizar", "La aplicación se ha actualizado: recargue la página."],
      [(s) => (saluda(s), s.cierra()), "perdido", "Se ha perdido la conexión con el aula: se vuelve a intentar…"],
      [(s) => (saluda(s), s.cierra(1000, "3600")), "perdido",
       "La sesión se ha cerrado tras 60 minutos sin pulsar ninguna tecla."],
      [(s) => (saluda(s), s.cierra(1000, "1")), "perdido", "La sesión se ha cerrado tras 1 segundo sin pulsar ninguna tecla."],
      [(s) => (saluda(s), s.cierra(1000, "90")), "perdido",
       "La sesión se ha cerrado tras 90 segundos sin pulsar ninguna tecla."],
      [(s) => (saluda(s), s.cierra(1000, "-5")), "perdido",
       "La sesión se ha cerrado porque no se ha pulsado ninguna tecla en mucho tiempo."],
      [(s) => (saluda(s), s.cierra(1001)), "perdido", "El aula se ha cerrado."],
      [(s) => (saluda(s), s.cierra(1011)), "perdido", "El ejercicio no ha podido seguir en el aula."],
    ];
    for (const [guion, estado, texto] of casos) {
      const { pagina, sesiones, cierra } = await paginaSimulada(guion);
      try {
        await pagina.keyboard.press("Enter");
        await esperaEstado(pagina, estado);
        assert.equal(await pagina.locator("#aviso-texto").textContent(), texto);
        await pagina.keyboard.press("c");
        assert.deepEqual(sesiones[0].teclas, [], estado);
      } finally {
        await cierra();
      }
    }
  });

  test("a malformed message ends the session and leaves the screen as it was", async () => {
    const fila = (n, ...resto) => Buffer.from([2, ...resto].slice(0, n ?? undefined));
    const casos = {
      "fila 25": fila(null, 25, 0, 7, 1, 65),
      "más allá de la columna 80": fila(null, 0, 78, 7, 3, 65, 65, 65),
      "ninguna celda": fila(null, 0, 0, 7, 0),
      "tramo cortado": fila(null, 3, 0, 7, 1, 65, 4, 0, 7, 5, 66),
      "más largo que 2000 celdas": Buffer.from([2, ...Array(2001).fill([0, 0, 7, 1, 65]).flat()]),
      "tipo desconocido": Buffer.from([0x30]),
      "cursor fuera": Buffer.from([3, 80, 0, 1]),
      "tono corto": Buffer.from([4, 100, 0]),
      "anuncio vacío": Buffer.from([7]),
      "anuncio de más de 1024 bytes": Buffer.from([7, ...Array(1025).fill(65)]),
      "celdas con un anuncio vacío": fila(null, 3, 0, 7, 1, 65, 0xff),
      "texto": "hola",
    };
    for (const [nombre, malo] of Object.entries(casos)) {
      const { pagina, sesiones, cierra } = await paginaSimulada((s) => {
        saluda(s);
        s.envia(malo);
      });
      try {
        await pagina.keyboard.press("Enter");
        await esperaEstado(pagina, "error");
        assert.match(await pagina.locator("#aviso-texto").textContent(), /recargue la página/, nombre);
        assert.equal((await textoDeFila(pagina, 3)).slice(0, 5), "     ", nombre);
        assert.equal((await textoDeFila(pagina, 11)).slice(31, 46), "TRIVELMANDUSA_1", nombre);
        assert.deepEqual(sesiones[0].teclas, [], nombre);
      } finally {
        await cierra();
      }
    }
  });

  test("cells before hello are refused", async () => {
    const { pagina, cierra } = await paginaSimulada((s) => s.envia(new Pantalla().marco()));
    try {
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "error");
    } finally {
      await cierra();
    }
  });
});
