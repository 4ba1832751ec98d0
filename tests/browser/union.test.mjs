// Joining a class: the pupils' address as a QR code on the teacher's page, in Chromium against the real server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { abreAula, abreAulaEn, sinAula } from "./aula.mjs";
import { abreNavegador } from "./navegador.mjs";

const razon = await sinAula();
if (razon) console.log(`# pruebas de la entrada en clase omitidas: ${razon}`);
const salta = { skip: razon || false };

let navegador;
const carpeta = mkdtempSync(join(tmpdir(), "union-"));
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => {
  await navegador?.close();
  rmSync(carpeta, { recursive: true, force: true });
});

// What zbarimg reads in a picture, or null when it is not installed.
function leeQr(png) {
  try {
    return execFileSync("zbarimg", ["--raw", "-q", png], { encoding: "utf8" }).trim();
  } catch (e) {
    if (e.code === "ENOENT") return null;
    throw e;
  }
}

test("the teacher's page and its projector view show a QR code that reads back as the pupils' address", salta,
     async (t) => {
  const aula = await abreAula("--sin-resultados");
  const contexto = await navegador.newContext();
  try {
    const p = await contexto.newPage();
    await p.goto(aula.profesor());
    await p.waitForSelector("#codigo:not([hidden]) #codigo-qr[src]");
    assert.equal(await p.locator("#codigo-direccion").textContent(), aula.url);
    for (const vista of ["normal", "proyección"]) {
      if (vista === "proyección") await p.click("#proyectar");
      const captura = join(carpeta, `qr-${vista}.png`);
      await p.screenshot({ path: captura, fullPage: true });
      const leido = leeQr(captura);
      if (leido === null) return t.skip("falta zbarimg (zbar-tools)");
      assert.equal(leido, aula.url, vista);
    }
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

test("40 pages opened at once from one computer with --por-equipo 40 each load in one request and reach the name field within 5 s",
     salta, async () => {
  const aula = await abreAula("--sin-resultados", "--por-equipo", "40");
  const contexto = await navegador.newContext();
  const pedidos = [];
  contexto.on("request", (r) => pedidos.push(new URL(r.url()).pathname));
  try {
    const paginas = await Promise.all(Array.from({ length: 40 }, () => contexto.newPage()));
    const inicio = Date.now();
    await Promise.all(paginas.map(async (p) => {
      await p.goto(aula.url);
      await p.waitForSelector("#nombre", { state: "visible", timeout: 5000 });
    }));
    assert.ok(Date.now() - inicio < 5000, `${Date.now() - inicio} ms`);
    assert.equal(pedidos.filter((r) => r === "/").length, 40);
    assert.deepEqual(pedidos.filter((r) => /\.(js|css|svg)$/.test(r)), [], "script, style and icon are in the page");
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

test("a page cut short on its way says so and loads itself again", salta, async () => {
  const aula = await abreAula("--sin-resultados");
  const contexto = await navegador.newContext();
  try {
    const p = await contexto.newPage();
    let cortada = false;
    await p.route(aula.url, async (ruta) => {
      if (cortada) return ruta.continue();
      cortada = true;
      const entera = await (await ruta.fetch()).text();
      await ruta.fulfill({ body: entera.slice(0, entera.indexOf("<main>")), contentType: "text/html" });
    });
    await p.goto(aula.url);
    await p.waitForSelector("text=No se ha podido cargar la página del aula: se vuelve a intentar", { timeout: 10000 });
    await p.waitForSelector("#nombre", { state: "visible", timeout: 10000 });
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

const estado = (p, e, timeout = 15000) => p.waitForSelector(`#pantalla[data-estado="${e}"]`, { timeout });
const fila = (p, n, texto) =>
  p.waitForFunction(([n, t]) => document.querySelectorAll("#pantalla > .fila")[n].textContent.includes(t), [n, texto],
                    { timeout: 15000 });

test("pages playing when their classroom is killed come back by themselves, with their names, once it opens again",
     salta, async () => {
  const opciones = ["--resultados", join(carpeta, "clase.sqlite"), "--clase", "4.º A",
                    "--clave-profesor", join(carpeta, "clave")];
  let aula = await abreAula(...opciones);
  const puerto = new URL(aula.url).port;
  const contexto = await navegador.newContext();
  const nombres = ["Ana", "Luis", "Marta"];
  try {
    const paginas = await Promise.all(nombres.map(() => contexto.newPage()));
    await Promise.all(paginas.map(async (p, i) => {
      await p.goto(aula.url);
      await p.fill("#nombre", nombres[i]);
      await p.press("#nombre", "Enter");
      await estado(p, "jugando");
      await fila(p, 23, "Pulsar  letra 'c' para continuar...");
      for (const tecla of ["c", "2", "3"]) await p.keyboard.press(tecla);
      await fila(p, 4, "¿");
      await p.keyboard.press("Enter");
    }));
    await aula.mata();
    await Promise.all(paginas.map((p) => p.waitForSelector("text=Se ha perdido la conexión con el aula: se vuelve a intentar")));

    aula = await abreAulaEn(puerto, ...opciones);
    const inicio = Date.now();
    await Promise.all(paginas.map(async (p) => {
      await estado(p, "jugando", 10000);
      await p.waitForSelector("#reabierta:not([hidden])", { timeout: 1000 });
      assert.equal(await p.locator("#reabierta").textContent(),
                   "El aula se ha vuelto a abrir: lo que ya ha hecho está guardado.");
    }));
    assert.ok(Date.now() - inicio < 10000, `${Date.now() - inicio} ms`);
    for (const n of nombres) assert.ok(aula.salida().includes(`Entra «${n}».`), n);
    const clave = new URL(aula.profesor()).hash.replace("#clave=", "");
    const vista = await (await fetch(`${aula.url}profesor/estado`, { headers: { "X-Clave": clave } })).text();
    for (const n of nombres) assert.ok(vista.includes(`"${n}"`), `the teacher's row of ${n}`);
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

// The middle of a cell of the screen (0-based, as the rows of #pantalla are).
async function toca(p, fila, columna) {
  const f = await p.locator(`#pantalla > .fila:nth-child(${fila + 1})`).boundingBox();
  await p.touchscreen.tap(f.x + ((columna + 0.5) * f.width) / 80, f.y + f.height / 2);
}

test("a phone held upright: the screen across the whole width, a keypad no taller than its keys, a word to turn the phone, and touch choosing as keys do",
     salta, async () => {
  const aula = await abreAula("--sin-resultados");
  const contexto = await navegador.newContext({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3,
                                               isMobile: true, hasTouch: true });
  try {
    const p = await contexto.newPage();
    await p.goto(aula.url);
    await p.fill("#nombre", "Ana");
    await p.press("#nombre", "Enter");
    await estado(p, "jugando");
    const marco = await p.locator("#marco").boundingBox();
    assert.ok(marco.width >= 390 - 2 * 6 - 2, `the screen is ${marco.width} px wide`);
    const teclado = await p.locator("#botones").boundingBox();
    assert.ok(teclado.height <= 4 * 48 + 3 * 8 + 2 * 8 + 1, `the keypad is ${teclado.height} px tall`);
    assert.equal(await p.locator("#gire").textContent(), "Gire el teléfono para ver la pantalla más grande");
    assert.ok(await p.locator("#gire").isVisible());
    assert.ok((await p.locator("#gire").boundingBox()).y < marco.y, "the notice is above the screen");

    await fila(p, 23, "Pulsar  letra 'c' para continuar...");
    await p.keyboard.press("c");
    await fila(p, 0, "EJERCICIOS DE TRIVELMANDUSA_1");
    await toca(p, 2, 18);  // 2.GEOGRAFIA
    await fila(p, 7, "3.P.Ibérica");
    await toca(p, 7, 20);
    await fila(p, 2, "TEMA :       P.Ibérica");
    // Option 2 touched once takes the bar; option 1, right, touched twice is answered.
    await toca(p, 11, 30);
    await p.waitForFunction(() => document.querySelector("#lector").textContent.includes("2."));
    await toca(p, 9, 30);
    await p.waitForFunction(() => document.querySelector("#lector").textContent.includes("1."));
    assert.ok(!(await p.locator("#pantalla").textContent()).includes("CORRECTO"), "a touch beside the bar does not answer");
    await toca(p, 9, 30);
    await p.waitForFunction(() => document.querySelector("#pantalla").textContent.includes("CORRECTO"));
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});
