// The page against a stand-in server that plays the protocol's messages.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { abreNavegador, cajaDeCelda, coloresDeFila, mensaje, paleta, Pantalla, pixeles, simulaAula, sirvePagina, textoDeFila,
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
  test("waits for a gesture, then draws the first frame in its colours and sends no key for the gesture",
       async () => {
    const { pagina, sesiones, cierra } = await paginaSimulada(saluda);
    try {
      assert.equal(await pagina.locator("#aviso-texto").textContent(), "Pulse Intro o toque la pantalla para empezar.");
      assert.equal(sesiones.length, 0);
      await pagina.keyboard.press("Enter");
      await esperaEstado(pagina, "jugando");
      await pagina.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("TRIVEL"));

      assert.equal(await pagina.locator("#pantalla > .fila").count(), 25);
      assert.equal(await pagina.locator("#pantalla > .fila:nth-child(7) > span").count(), 80);
      assert.equal((await textoDeFila(pagina, 11)).slice(25, 53), "      TRIVELMANDUSA_1       ");
      assert.deepEqual(await coloresDeFila(pagina, 11, 25, 2), [[14, 1], [14, 1]]);
      assert.deepEqual(await coloresDeFila(pagina, 11, 24, 1), [[7, 0]]);
      const fondo = await pagina.$eval("#pantalla > .fila:nth-child(12) > span:nth-child(30)",
                                       (s) => [getComputedStyle(s).color, getComputedStyle(s).backgroundColor]);
      assert.deepEqual(fondo, ["rgb(255, 255, 85)", "rgb(0, 0, 170)"]);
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
      const pintados = await pagina.$$eval("#pantalla > .fila:nth-child(21) > span", (celdas) =>
        celdas.slice(0, 16).map((c) => [getComputedStyle(c).backgroundColor, getComputedStyle(c).color]));
      assert.deepEqual(pintados, paleta.map((fondo, n) => [fondo, paleta[15 - n]]));
    } finally {
      await cierra();
    }
  });

  test("box characters stay in the text but are drawn so that lines join from cell to cell", async () => {
    const { pagina, cierra } = await paginaSimulada(saluda, { viewport: { width: 1440, height: 900 } });
    try {
      await pagina.locator("#aviso").click();
      await pagina.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("╔"));
      assert.equal((await textoDeFila(pagina, 2)).slice(20, 60), "╔" + "═".repeat(38) + "╗");
      assert.match(await pagina.$eval("#pantalla > .fila:nth-child(3) > span:nth-child(22)",
                                      (s) => getComputedStyle(s, "::before").maskImage), /svg/);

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

  test("the screen fills the window in cells of whole pixels, 9 wide to 16 high", async () => {
    for (const [width, height] of [[1440, 900], [800, 600], [768, 1024], [1024, 768]]) {
      const { pagina, cierra } = await paginaSimulada(saluda, { viewport: { width, height } });
      try {
        const p = await pagina.locator("#pantalla").boundingBox();
        const celda = await cajaDeCelda(pagina, 24, 79);
        const botones = await pagina.locator("#botones").boundingBox();
        const ventana = `${width}x${height}`;
        assert.ok(Number.isInteger(celda.width) && Number.isInteger(celda.height), ventana);
        assert.ok(Math.abs(celda.height - (celda.width * 16) / 9) <= 0.5, `${ventana}: ${celda.width}x${celda.height}`);
        assert.deepEqual([celda.x + celda.width - p.x, celda.y + celda.height - p.y], [p.width, p.height], ventana);
        assert.equal(p.width, 80 * celda.width, ventana);
        assert.ok(p.width <= width && botones.y + botones.height <= height, `${ventana}: no cabe`);
        assert.ok(p.width + 80 > Math.min(width, (height - botones.height) * 1.8), `${ventana}: sobra sitio`);
        await pagina.setViewportSize({ width: width / 2, height });
        await pagina.waitForFunction((antes) => document.querySelector("#pantalla").offsetWidth < antes, p.width);
        assert.ok((await pagina.locator("#pantalla").boundingBox()).width <= width / 2, `${ventana}: a la mitad`);
      } finally {
        await cierra();
      }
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
      await pagina.locator("#botones button", { hasText: "Intro" }).tap();
      await esperaEstado(pagina, "jugando");
      const casos = [["↑", "\x1b[A"], ["↓", "\x1b[B"], ["Intro", "\r"], ["Esc", "\x1b"], ["c", "c"],
                     ["1", "1"], ["6", "6"]];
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
      [(s) => s.envia(mensaje.hola(3)), "actualizar", "La aplicación se ha actualizado: recargue la página."],
      [(s) => (saluda(s), s.cierra()), "perdido", "Se ha perdido la conexión con el aula."],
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
      "tipo desconocido": Buffer.from([9]),
      "cursor fuera": Buffer.from([3, 80, 0, 1]),
      "tono corto": Buffer.from([4, 100, 0]),
      "anuncio vacío": Buffer.from([7]),
      "anuncio de más de 1024 bytes": Buffer.from([7, ...Array(1025).fill(65)]),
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
