// The pupil's page on a slow machine: headless Chromium with its CPU slowed 4 x (the DevTools protocol's CPU
// throttling) paints bar steps and whole screens sent by a stand-in for the classroom. For each cells
// message it prints the page's work (handling the message, then the style, layout and paint of the frame
// that shows it; the handling is also printed apart), against one frame (16.7 ms) for a bar step and 50 ms
// for a whole screen at p99, and the time from the message's arrival to the rows painted, which adds the
// wait for that frame to begin (up to one frame at 60 Hz). Exits 1 when a target is missed.
import { abreNavegador, conNombre, mensaje, Pantalla, simulaAula, sirvePagina, URL_PAGINA } from "../tests/browser/navegador.mjs";

const RALENTIZACION = Number(process.env.RALENTIZACION ?? 4);
const PASOS = 200;
const PANTALLAS = 40;
const OBJETIVO_PASO = 1000 / 60;
const OBJETIVO_PANTALLA = 50;

// A question screen as the quiz draws it: help line, statement, a box of five options, the bar on one.
function pregunta(barra) {
  const p = new Pantalla();
  p.escribe(23, 0, 0x5e, " Utilice las flechas del cursor para elegir la respuesta. Esc para pasar  pág. ");
  p.escribe(4, 18, 0x60, " ¿En qué período de la Prehistoria        ").escribe(5, 18, 0x60, " apareció la agricultura?".padEnd(42));
  p.caja(18, 7, 59, 19, 0x1f);
  for (let i = 0; i < 5; ++i) {
    p.escribe(9 + 2 * i, 19, i === barra ? 0x4f : 0x02, ` ${i + 1}. Opción número ${i + 1}`.padEnd(40));
  }
  return p;
}

// A screen of text in every cell, each different from the question's, with a box as the menu's: all 2000
// cells change between the two.
function menu() {
  const p = new Pantalla();
  const texto = "Historia Geografía Ciencias Humanidades Lenguaje Artes ".repeat(3);
  for (let f = 0; f < 25; ++f) p.escribe(f, 0, f % 2 ? 0x1e : 0x5f, texto.slice(f, f + 80));
  return p.caja(0, 1, 79, 3, 0x1e).caja(10, 5, 30, 12, 0x5f);
}

function percentil(valores, p) {
  const orden = [...valores].sort((a, b) => a - b);
  return orden[Math.min(orden.length - 1, Math.ceil((p / 100) * orden.length) - 1)];
}

const navegador = await abreNavegador();
let estado = 0;
try {
  const contexto = await navegador.newContext({ viewport: { width: 1366, height: 768 } });
  await conNombre(contexto, "Ana");
  const pagina = await contexto.newPage();
  await sirvePagina(pagina);
  let pantallaActual;
  let siguientes = [];
  await simulaAula(pagina, async (sesion) => {
    pantallaActual = pregunta(0);
    sesion.envia(mensaje.hola());
    sesion.envia(pantallaActual.marco());
    for (;;) {
      await sesion.siguienteTecla();
      pantallaActual.celdas = siguientes.shift().celdas;
      sesion.envia(pantallaActual.marco());
    }
  });
  // After the stand-in's own WebSocket, which it puts in the page, so as to wrap it. Each cells message's
  // time from its arrival to the end of the frame that paints it: a message posted from the next animation
  // frame runs once that frame's style, layout and paint are done. The benchmark waits for each on a promise,
  // not by polling, so that it adds no work of its own to the page's frames.
  await pagina.addInitScript(() => {
    window.__pintados = [];
    let avisa = null;
    window.__esperaPintados = (n) => new Promise((listo) => {
      avisa = () => window.__pintados.length >= n && listo();
      avisa();
    });
    let llegada = 0;
    let atendido = 0;
    let marco = 0;
    const canal = new MessageChannel();
    canal.port1.onmessage = () => {
      const t = performance.now();
      window.__pintados.push({ total: t - llegada, atendido, trabajo: atendido + t - marco });
      avisa?.();
    };
    const pintado = () => {
      marco = performance.now();
      canal.port2.postMessage(0);
    };
    const Nativo = window.WebSocket;
    window.WebSocket = class extends Nativo {
      constructor(...argumentos) {
        super(...argumentos);
        // A listener added during the first message comes after the page's own, and so times its handling.
        const atiende = () => (atendido = performance.now() - llegada);
        this.addEventListener("message", (e) => {
          if (!this.__atiende) this.addEventListener("message", (this.__atiende = atiende));
          if (!(e.data instanceof ArrayBuffer) || new Uint8Array(e.data)[0] !== 2) return;
          llegada = performance.now();
          requestAnimationFrame(pintado);
        });
      }
    };
  });
  await pagina.goto(URL_PAGINA);
  await pagina.locator("#nombre").press("Enter");
  await pagina.waitForSelector('#pantalla[data-estado="jugando"]');
  const cdp = await contexto.newCDPSession(pagina);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate: RALENTIZACION });

  // Plays `cuantos` keys, each answered by the next of `pantallas`, one at a time; their paint times.
  async function mide(cuantos, pantalla) {
    await pagina.evaluate(() => (window.__pintados = []));
    for (let i = 0; i < cuantos; ++i) {
      siguientes.push(pantalla(i));
      await pagina.keyboard.press("ArrowDown");
      await pagina.evaluate((n) => window.__esperaPintados(n), i + 1);
    }
    return pagina.evaluate(() => window.__pintados);
  }

  const pasos = await mide(PASOS, (i) => pregunta((i + 1) % 5));
  const pantallas = await mide(PANTALLAS, (i) => (i % 2 === 0 ? menu() : pregunta(0)));
  console.log(`Chromium ${navegador.version()}, CPU ${RALENTIZACION} x más lenta, ventana de 1366 x 768`);
  console.log();
  console.log("| what | messages | work median ms | work p99 ms | target ms | met | of which handling median / p99 ms | " +
              "arrival to painted median / p99 ms |");
  console.log("|---|---|---|---|---|---|---|---|");
  for (const [que, medidas, objetivo] of [["bar step (2 rows)", pasos, OBJETIVO_PASO],
                                          ["whole screen (2000 cells)", pantallas, OBJETIVO_PANTALLA]]) {
    const trabajo = medidas.map((m) => m.trabajo);
    const total = medidas.map((m) => m.total);
    const atendido = medidas.map((m) => m.atendido);
    const p99 = percentil(trabajo, 99);
    const cumple = p99 <= objetivo;
    if (!cumple) estado = 1;
    console.log(`| ${que} | ${medidas.length} | ${percentil(trabajo, 50).toFixed(1)} | ${p99.toFixed(1)} | ` +
                `${objetivo.toFixed(1)} | ${cumple ? "yes" : "NO"} | ` +
                `${percentil(atendido, 50).toFixed(1)} / ${percentil(atendido, 99).toFixed(1)} | ` +
                `${percentil(total, 50).toFixed(1)} / ${percentil(total, 99).toFixed(1)} |`);
  }
} finally {
  await navegador.close();
}
process.exit(estado);
