// The classroom's names, its coming back and the teacher's page, in Chromium against the real server.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateRawSync } from "node:zlib";
import { after, before, test } from "node:test";
import { abreAula, binario, hasta, sinAula } from "./aula.mjs";
import { abreNavegador, textoDeFila } from "./navegador.mjs";

const razon = await sinAula();
if (razon) console.log(`# pruebas del profesor omitidas: ${razon}`);
const salta = { skip: razon || false };

let navegador;
const carpeta = mkdtempSync(join(tmpdir(), "profesor-"));
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => {
  await navegador?.close();
  rmSync(carpeta, { recursive: true, force: true });
});

async function pagina(url) {
  const contexto = await navegador.newContext({ acceptDownloads: true });
  const p = await contexto.newPage();
  await p.goto(url);
  return { pagina: p, cierra: () => contexto.close() };
}

const estado = (p, e) => p.waitForSelector(`#pantalla[data-estado="${e}"]`, { timeout: 15000 });
const fila = (p, n, texto) =>
  p.waitForFunction(([n, t]) => document.querySelectorAll("#pantalla > .fila")[n].textContent.includes(t), [n, texto],
                    { timeout: 15000 });

async function entra(p, nombre) {
  await p.fill("#nombre", nombre);
  await p.press("#nombre", "Enter");
}

// Past the title to a topic's first question: the Iberian Peninsula's.
async function hastaUnaPregunta(p) {
  await estado(p, "jugando");
  await fila(p, 23, "Pulsar  letra 'c' para continuar...");
  for (const tecla of ["c", "2", "3"]) await p.keyboard.press(tecla);
  await fila(p, 4, "¿");
}

async function pantalla(p) {
  return p.$$eval("#pantalla > .fila", (filas) => filas.map((f) => f.textContent));
}

// The names of a ZIP archive's entries and their text, enough to look into an XLSX book.
function zip(bytes) {
  const entradas = new Map();
  const fin = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  let p = bytes.readUInt32LE(fin + 16);
  for (let n = bytes.readUInt16LE(fin + 10); n > 0; --n) {
    const metodo = bytes.readUInt16LE(p + 10);
    const tamano = bytes.readUInt32LE(p + 20);
    const largoNombre = bytes.readUInt16LE(p + 28);
    const nombre = bytes.toString("utf8", p + 46, p + 46 + largoNombre);
    const local = bytes.readUInt32LE(p + 42);
    const datos = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    const crudo = bytes.subarray(datos, datos + tamano);
    entradas.set(nombre, (metodo === 8 ? inflateRawSync(crudo) : crudo).toString("utf8"));
    p += 46 + largoNombre + bytes.readUInt16LE(p + 30) + bytes.readUInt16LE(p + 32);
  }
  return entradas;
}

test("a name is refused on the spot for what needs no list, the server refuses by the list and names taken",
     salta, async () => {
  const lista = join(carpeta, "lista.txt");
  writeFileSync(lista, "José Pérez\nAna García\nStrauß\n");
  const aula = await abreAula("--lista", lista, "--resultados", join(carpeta, "lista.sqlite"));
  const a = await pagina(aula.url);
  const b = await pagina(aula.url);
  try {
    assert.equal(await a.pagina.locator("label[for=nombre]").textContent(), "Escriba su nombre y pulse Intro");
    const motivo = () => a.pagina.locator("#nombre-problema").textContent();
    const enElActo = [
      ["   ", "Escriba un nombre."],
      ["Ana <b>", "El nombre solo puede llevar letras, cifras, espacios y los signos «.», «-» y «'» (no «<»)."],
      ["\u3164\u3164", "El nombre lleva un carácter que no se ve (U+3164)."],
      ["\u0301", "El nombre lleva un acento que no va sobre ninguna letra."],
      ["q\u0301\u0323\u0302", "El nombre lleva más de dos acentos sobre una letra."],
    ];
    for (const [escrito, esperado] of enElActo) {
      await entra(a.pagina, escrito);
      assert.equal(await motivo(), esperado, escrito);
    }
    assert.deepEqual(aula.alumnos(), [], "no name refused on the spot reaches the server");
    // The list stays on the server: it alone says whether a name is on it, and hints at close ones only.
    const delServidor = [
      ["Luis", "Ese nombre no está en la lista de la clase."],
      ["Ana Garsia", "Ese nombre no está en la lista de la clase. ¿Es «Ana García»?"],
    ];
    for (const [escrito, esperado] of delServidor) {
      await entra(a.pagina, escrito);
      await a.pagina.waitForFunction((t) => document.querySelector("#nombre-problema").textContent === t, esperado);
    }

    await entra(a.pagina, "jose  PEREZ");
    await estado(a.pagina, "jugando");
    await entra(b.pagina, "José Pérez");
    await b.pagina.waitForFunction(() => document.querySelector("#nombre-problema").textContent ===
                                         "Ese nombre ya está en el aula.");
    assert.ok(await b.pagina.locator("#nombre").isVisible());
    assert.equal(aula.alumnos().length, 1);
    await hasta(() => aula.salida().includes("Entra «José Pérez»."), "the console says who came in");
    assert.match(aula.salida(), /\d\d:\d\d:\d\d  No entra «José Pérez»: ese nombre ya está en el aula\./);
    // Folded by one rule, the server's: «STRAUSS» is the list's «Strauß».
    await entra(b.pagina, "STRAUSS");
    await estado(b.pagina, "jugando");
    await hasta(() => aula.salida().includes("Entra «Strauß»."), "the list's spelling is recorded");
  } finally {
    await a.cierra();
    await b.cierra();
    await aula.cierra();
  }
});

test("a page reloaded mid-question comes back to the same quiz and screen without asking the name", salta,
     async () => {
  const aula = await abreAula("--sin-resultados");
  const a = await pagina(aula.url);
  try {
    await entra(a.pagina, "Ana");
    await hastaUnaPregunta(a.pagina);
    await a.pagina.keyboard.press("ArrowDown");
    await a.pagina.waitForTimeout(300);
    const antes = await pantalla(a.pagina);
    const proceso = aula.alumnos();
    await a.pagina.reload();
    await estado(a.pagina, "jugando");
    await a.pagina.waitForFunction((f) => document.querySelectorAll("#pantalla > .fila")[4].textContent === f, antes[4]);
    assert.deepEqual(await pantalla(a.pagina), antes);
    assert.ok(await a.pagina.locator("#entrada").isHidden());
    assert.deepEqual(aula.alumnos(), proceso, "the same quiz process");
    // And the quiz goes on from there: the option under the bar is the one moved to before the reload.
    await a.pagina.keyboard.press("Enter");
    await a.pagina.waitForFunction(() => !document.querySelectorAll("#pantalla > .fila")[4].textContent.includes("¿") ||
                                         document.querySelector("#lector").textContent.length > 0);
  } finally {
    await a.cierra();
    await aula.cierra();
  }
});

test("the teacher's page: only a request for the key without it, then the class live, the kick and both reports",
     salta, async () => {
  const aula = await abreAula("--resultados", join(carpeta, "clase.sqlite"), "--clase", "3.º B");
  const direccion = aula.profesor();
  assert.match(direccion, /^http:\/\/127\.0\.0\.1:\d+\/profesor#clave=[0-9a-f]{32}$/);
  const sinClave = await pagina(direccion.replace(/#.*/, ""));
  const profesor = await pagina(direccion);
  const ana = await pagina(aula.url);
  const formula = await pagina(aula.url);
  try {
    await sinClave.pagina.waitForSelector("#pide-clave", { state: "visible" });
    assert.ok(await sinClave.pagina.locator("#en-clase").isHidden());
    assert.equal(await sinClave.pagina.locator("#alumnos tbody tr").count(), 0);
    await sinClave.pagina.fill("#clave", "no-es-la-clave");
    await sinClave.pagina.press("#clave", "Enter");
    await sinClave.pagina.waitForFunction(() => document.querySelector("#clave-problema").textContent ===
                                                "La clave del profesorado no es la de esta clase.");
    assert.ok(await sinClave.pagina.locator("#en-clase").isHidden());

    await profesor.pagina.waitForSelector("#en-clase", { state: "visible" });
    assert.equal(await profesor.pagina.locator("#clase").textContent(), "3.º B");
    await entra(ana.pagina, "Ana García");
    await entra(formula.pagina, "-1-1");
    const filaDe = (nombre) => profesor.pagina.locator(`#alumnos tbody tr[data-nombre="${nombre}"]`);
    await filaDe("Ana García").waitFor();
    await filaDe("-1-1").waitFor();
    await profesor.pagina.waitForFunction(() => [...document.querySelectorAll("#clases tbody tr")]
      .some((f) => f.cells[0].textContent === "3.º B (esta)" && f.cells[2].textContent === "2"), null, { timeout: 3000 });
    // Each name isolated in its own direction, and every row one line high.
    assert.equal(await filaDe("Ana García").locator("td bdi").textContent(), "Ana García");
    const altos = await profesor.pagina.$$eval("#alumnos tbody td.nombre bdi", (b) => b.map((x) => x.offsetHeight));
    assert.equal(new Set(altos).size, 1, String(altos));

    // A wrong answer, then the right one, shows within a second in the table and in the question's summary;
    // each pupil then skips the topic's other two questions and finishes it.
    await hastaUnaPregunta(ana.pagina);
    await ana.pagina.keyboard.press("ArrowDown");
    await ana.pagina.keyboard.press("Enter");
    await profesor.pagina.waitForFunction(() => {
      const f = document.querySelector('#alumnos tbody tr[data-nombre="Ana García"]');
      return f && f.cells[5].textContent === "1" && f.cells[2].textContent.startsWith("P.Ibérica: ¿");
    }, null, { timeout: 3000 });
    await hastaUnaPregunta(formula.pagina);
    for (const [alumno, teclas] of [[ana, ["Enter", "c", "Escape", "Escape", "c"]],
                                     [formula, ["Enter", "c", "Escape", "Escape", "c"]]]) {
      for (const tecla of teclas) await alumno.pagina.keyboard.press(tecla);
    }
    await profesor.pagina.waitForFunction(() => [...document.querySelectorAll("#alumnos tbody tr")]
      .every((f) => f.cells[3].textContent === "1"), null, { timeout: 5000 });
    assert.equal(await filaDe("-1-1").locator("td").nth(4).textContent(), "1", "right at the first try");
    const resumen = await profesor.pagina.locator("#preguntas tbody tr").first().locator("td").allTextContents();
    assert.equal(resumen[2], "2", "two pupils saw it");
    assert.equal(resumen[3], "50\u00A0%", "one of them right at the first try");

    // Sorted by errors, most first; the projected view names nobody.
    await profesor.pagina.locator("#alumnos th[data-campo=errores] button").click();
    assert.equal(await profesor.pagina.locator("#alumnos tbody tr").first().getAttribute("data-nombre"), "Ana García");
    await profesor.pagina.locator("#proyectar").click();
    assert.ok(await profesor.pagina.locator("#en-clase").isHidden());
    const proyectado = await profesor.pagina.locator("#proyeccion").textContent();
    assert.ok(!proyectado.includes("Ana") && !proyectado.includes("-1-1"), proyectado);
    assert.match(proyectado, /% de aciertos a la primera17\u00A0%/, "one right at the first try of six questions shown");
    await profesor.pagina.locator("#proyectar").click();

    // The kick: the pupil's page is told, and the name may not come back.
    profesor.pagina.once("dialog", (d) => d.accept());
    await filaDe("-1-1").getByRole("button", { name: "Expulsar a -1-1" }).click();
    await estado(formula.pagina, "expulsado");
    assert.equal(await formula.pagina.locator("#aviso-texto").textContent(), "Se ha cerrado su sesión desde la página del profesorado.");
    await formula.pagina.reload();
    await entra(formula.pagina, "-1-1");
    await formula.pagina.waitForFunction(() => document.querySelector("#nombre-problema").textContent ===
                                               "Ese nombre ya no puede entrar en esta clase.");
    await profesor.pagina.waitForFunction(() =>
      document.querySelector('#alumnos tbody tr[data-nombre="-1-1"]')?.cells[1].textContent === "expulsado");

    // The reports, downloaded: the CSV read back, the book opened as the archive it is.
    const descarga = async (boton) => {
      const [hecha] = await Promise.all([profesor.pagina.waitForEvent("download"), profesor.pagina.click(boton)]);
      return { nombre: hecha.suggestedFilename(), bytes: readFileSync(await hecha.path()) };
    };
    const csv = await descarga("#csv");
    const hoy = new Date().toLocaleDateString("sv");  // 2027-01-04
    assert.equal(csv.nombre, `3.º B – ${hoy}.csv`, "named after the class");
    const texto = csv.bytes.toString("utf8");
    assert.ok(texto.startsWith("\uFEFFAlumno;"), texto.slice(0, 40));
    const lineas = texto.slice(1).split("\r\n");
    assert.ok(lineas.some((l) => l.startsWith("Ana García;")), texto);
    assert.ok(lineas.some((l) => l.startsWith("'-1-1;")), "a name a spreadsheet would run as a formula is text");
    const xlsx = await descarga("#xlsx");
    assert.equal(xlsx.nombre, `3.º B – ${hoy}.xlsx`);
    const libro = zip(xlsx.bytes);
    const hojas = [...libro.get("xl/workbook.xml").matchAll(/<sheet name="([^"]+)"/g)].map((m) => m[1]);
    assert.deepEqual(hojas, ["Temas", "Preguntas", "Respuestas", "Análisis"]);

    // Ending the class from the page closes every pupil's quiz and the server.
    profesor.pagina.once("dialog", (d) => d.accept());
    await profesor.pagina.click("#terminar");
    await estado(ana.pagina, "perdido");
    assert.equal(await ana.pagina.locator("#aviso-texto").textContent(), "El aula se ha cerrado.");
  } finally {
    for (const p of [sinClave, profesor, ana, formula]) await p.cierra();
    await aula.cierra();
  }
});

test("the teacher's page keeps asking after a failed answer, each time a little later, and says so", salta, async () => {
  const aula = await abreAula("--sin-resultados");
  const contexto = await navegador.newContext();
  const p = await contexto.newPage();
  try {
    await p.clock.install();
    // A proxy in front answers 502 twice, then the network fails once, then the server answers again.
    const fallos = [(r) => r.fulfill({ status: 502, body: "Bad Gateway" }), (r) => r.fulfill({ status: 502 }),
                    (r) => r.abort("connectionrefused")];
    await p.route("**/profesor/estado", (r) => (fallos.length ? fallos.shift()(r) : r.continue()));
    await p.goto(aula.profesor());
    const dice = (texto) => p.waitForFunction((t) => document.querySelector("#conexion").textContent === t, texto,
                                              { timeout: 5000 });
    await dice("No se ha podido conectar con el aula (respuesta 502). Se vuelve a intentar en 2 s.");
    await p.clock.runFor(2000);
    await dice("No se ha podido conectar con el aula (respuesta 502). Se vuelve a intentar en 4 s.");
    await p.clock.runFor(4000);
    await dice("No se ha podido conectar con el aula: ¿se ha cerrado o se está reiniciando? Se vuelve a intentar en 5 s.");
    assert.ok(await p.locator("#en-clase").isHidden(), "nothing shown yet");
    await p.clock.runFor(5000);
    await p.waitForSelector("#en-clase", { state: "visible", timeout: 5000 });
    assert.ok(await p.locator("#conexion").isHidden(), "the notice goes once the server answers");
  } finally {
    await contexto.close();
    await aula.cierra();
  }
});

test("the store's file removed mid-class comes back at its path, and the page and the console say so", salta,
     async () => {
  const almacen = join(carpeta, "borrado", "resultados.sqlite");
  const aula = await abreAula("--resultados", almacen, "--clase", "4.º C");
  const profesor = await pagina(aula.profesor());
  try {
    await profesor.pagina.waitForSelector("#en-clase", { state: "visible" });
    rmSync(join(carpeta, "borrado"), { recursive: true });
    await profesor.pagina.waitForFunction(() => document.querySelector("#aviso").textContent.includes(
      "había desaparecido: se ha vuelto a escribir entero en su sitio, sin perder nada."), null, { timeout: 5000 });
    assert.ok(existsSync(almacen), "back at its path");
    assert.match(aula.salida(), /\d\d:\d\d:\d\d {2}El fichero de resultados «[^»]+» había desaparecido/);
    // A download that fails is said, and stays said past the next look at the class.
    await profesor.pagina.route("**/profesor/informe*", (r) => r.fulfill({ status: 503, body: "el disco está lleno.\n" }));
    await profesor.pagina.click("#csv");
    const problema = () => profesor.pagina.locator("#descarga-problema").textContent();
    await profesor.pagina.waitForFunction(() => !document.querySelector("#descarga-problema").hidden);
    assert.equal(await problema(), "No se ha podido descargar el informe: el disco está lleno.");
    for (let n = 0; n < 2; ++n) await profesor.pagina.waitForResponse((r) => r.url().endsWith("/profesor/estado"));
    assert.equal(await problema(), "No se ha podido descargar el informe: el disco está lleno.");
  } finally {
    await profesor.cierra();
    await aula.cierra();
  }
});

// A question's options as the screen numbers them: " 2. Venus" is the second.
async function opcionesEnPantalla(p) {
  await p.waitForFunction(() => [...document.querySelectorAll("#pantalla > .fila")]
    .filter((f) => / [1-5]\. /.test(f.textContent)).length === 5, null, { timeout: 15000 });
  return (await pantalla(p)).map((f) => / [1-5]\. (\S+(?: \S+)*)/.exec(f)?.[1]).filter(Boolean);
}

test("a shuffled bank's question is one row of the teacher's page and of the book, each choice counted by its text",
     salta, async () => {
  const banco = join(carpeta, "barajado.gift");
  writeFileSync(banco, "$CATEGORY: Ciencia/Planetas\n\n¿El planeta rojo? {=Marte ~Venus ~Júpiter ~Saturno ~Mercurio}\n");
  const aula = await abreAula("--preguntas", banco, "--resultados", join(carpeta, "barajado.sqlite"),
                              "--clase", "Barajada");
  const profesor = await pagina(aula.profesor());
  const alumnos = [await pagina(aula.url), await pagina(aula.url)];
  try {
    // Each pupil chooses «Marte» wherever their screen shows it (both see one order in 120).
    for (const [k, a] of alumnos.entries()) {
      await entra(a.pagina, `Alumno ${k + 1}`);
      await estado(a.pagina, "jugando");
      await fila(a.pagina, 23, "Pulsar  letra 'c' para continuar...");
      for (const tecla of ["c", "1", "1"]) await a.pagina.keyboard.press(tecla);
      const opciones = await opcionesEnPantalla(a.pagina);
      assert.deepEqual([...opciones].sort(), ["Júpiter", "Marte", "Mercurio", "Saturno", "Venus"]);
      for (let i = 0; i < opciones.indexOf("Marte"); ++i) await a.pagina.keyboard.press("ArrowDown");
      await a.pagina.keyboard.press("Enter");
    }
    const filas = profesor.pagina.locator("#preguntas tbody tr");
    await profesor.pagina.waitForFunction(() => {
      const f = document.querySelector("#preguntas tbody tr");
      return f?.cells[2].textContent === "2" && f.cells[3].textContent === "100\u00A0%";
    }, null, { timeout: 5000 });
    assert.equal(await filas.count(), 1, "one row for the question");
    const celdas = await filas.first().locator("td").allTextContents();
    assert.deepEqual(celdas.slice(0, 4), ["Planetas", "¿El planeta rojo?", "2", "100\u00A0%"]);
    assert.deepEqual(await filas.first().locator(".opcion").allTextContents(),
                     ["✓ Marte: 2 (100\u00A0%)", "Venus: 0 (0\u00A0%)", "Júpiter: 0 (0\u00A0%)", "Saturno: 0 (0\u00A0%)",
                      "Mercurio: 0 (0\u00A0%)"], "the file's order, counted by text");

    const [hecha] = await Promise.all([profesor.pagina.waitForEvent("download"), profesor.pagina.click("#xlsx")]);
    const libro = zip(readFileSync(await hecha.path()));
    const hojas = [...libro.get("xl/workbook.xml").matchAll(/<sheet name="([^"]+)"/g)].map((m) => m[1]);
    const filasDe = (hoja) => libro.get(`xl/worksheets/sheet${hojas.indexOf(hoja) + 1}.xml`).match(/<row /g).length;
    assert.equal(filasDe("Preguntas"), 2, "its header and one row for the question");
    const preguntas = libro.get(`xl/worksheets/sheet${hojas.indexOf("Preguntas") + 1}.xml`);
    const valor = (celda) => new RegExp(`<c r="${celda}"[^>]*><v>([^<]*)</v>`).exec(preguntas)?.[1];
    assert.deepEqual(["D2", "E2", "I2"].map(valor), ["2", "1", "2"], "seen, 100 % at the first try, «Marte» twice");
    assert.equal(filasDe("Respuestas"), 3, "its header and each pupil's answer");
    const textos = libro.get("xl/sharedStrings.xml");
    for (const texto of ["Vistas", "% de aciertos a la primera", "Opción correcta", "Veces elegida 1",
                         "Posición en pantalla"])
      assert.ok(textos.includes(`>${texto}<`), texto);
  } finally {
    for (const p of [profesor, ...alumnos]) await p.cierra();
    await aula.cierra();
  }
});

// The fixture class (tests/analisis/fixture_class.h, its figures worked out by hand there), written into the
// store of the class the server opens again.
const sinEscritor = process.env.TRIVEL_CLASE_ANALISIS ? null : "TRIVEL_CLASE_ANALISIS no dice dónde está write_fixture_class";
const nb = (texto) => texto.replaceAll("\u00A0", " ");

test("the teacher's page shows the fixture class's analysis, sorts it, and projects bars and warnings without names",
     { skip: razon || sinEscritor || false }, async () => {
  const almacen = join(carpeta, "analisis.sqlite");
  execFileSync(process.env.TRIVEL_CLASE_ANALISIS, [almacen, "2.º B"]);
  // The fixture happened in 2025: kept however long ago that is.
  const aula = await abreAula("--resultados", almacen, "--clase", "2.º B", "--conservar", "9999");
  const profesor = await pagina(aula.profesor());
  const p = profesor.pagina;
  try {
    await p.waitForFunction(() => document.querySelectorAll("#preguntas tbody tr").length === 5, null, { timeout: 10000 });
    assert.equal(nb(await p.locator("#analisis-clase").textContent()),
                 "12 alumnos, 5 preguntas · % de aciertos a la primera: media 48,3 %, mediana 40,0 %, desviación 18,0 %");
    const filas = async () => (await p.locator("#preguntas tbody tr").evaluateAll((trs) => trs.map((tr) =>
      [...tr.cells].slice(1, 8).map((td) => td.textContent).join(" | ")))).map(nb);
    // In the order the class first saw them. Mario's second sight of the rivers counts for «% de aciertos a la
    // primera» (12 of 13), not for the facility, which takes each pupil's first sight.
    assert.deepEqual(await filas(), [
      "¿Cuál es el río más largo de España? | 13 | 92 % | 100,0 % | — |  | Muy fácil",
      "¿Cuál es la capital de Australia? | 12 | 33 % | 33,3 % | -68,7 % | Canberra (6) | ¿Respuesta correcta equivocada?",
      "¿Cuál es el planeta más grande? | 12 | 50 % | 50,0 % | 13,0 % | Saturno (5) | No distingue",
      "¿Qué planeta llamamos el planeta rojo? | 12 | 42 % | 41,7 % | 29,3 % | Venus (4) | ",
      "¿En qué año fue la batalla de las Navas de Tolosa? | 12 | 17 % | 16,7 % | 56,4 % | 1492 (2) | Muy difícil",
    ]);
    assert.equal(await p.locator("#preguntas tbody tr.con-aviso").count(), 4, "the warnings' rows marked");

    const textos = async () => p.locator("#preguntas tbody tr td:nth-child(2)").allTextContents();
    await p.locator("#preguntas th[data-campo=aviso] button").click();
    assert.deepEqual(await textos(), ["¿Cuál es la capital de Australia?", "¿Cuál es el planeta más grande?",
                                      "¿En qué año fue la batalla de las Navas de Tolosa?",
                                      "¿Cuál es el río más largo de España?", "¿Qué planeta llamamos el planeta rojo?"],
                     "the warnings in their order, the question without one last");
    await p.locator("#preguntas th[data-campo=discriminacion] button").click();
    assert.equal(await p.locator("#preguntas th[data-campo=discriminacion]").getAttribute("aria-sort"), "descending");
    assert.deepEqual((await textos()).slice(0, 2), ["¿En qué año fue la batalla de las Navas de Tolosa?",
                                                    "¿Qué planeta llamamos el planeta rojo?"]);
    await p.locator("#preguntas th[data-campo=discriminacion] button").click();
    assert.deepEqual(await textos(), ["¿Cuál es la capital de Australia?", "¿Cuál es el planeta más grande?",
                                      "¿Qué planeta llamamos el planeta rojo?",
                                      "¿En qué año fue la batalla de las Navas de Tolosa?",
                                      "¿Cuál es el río más largo de España?"], "from the lowest, the blank one last");

    await p.locator("#proyectar").click();
    const bloques = await p.locator("#barras .pregunta-barras").evaluateAll((bs) => bs.map((b) => ({
      pregunta: b.querySelector("h3").textContent,
      aviso: b.querySelector(".aviso")?.textContent ?? "",
      barras: b.querySelectorAll(".barra").length,
    })));
    assert.deepEqual(bloques.map((b) => [b.aviso, b.barras]), [
      ["Muy fácil", 3], ["¿Respuesta correcta equivocada?", 3], ["No distingue", 3], ["", 3], ["Muy difícil", 4],
    ]);
    const proyectado = await p.locator("#proyeccion").textContent();
    for (const nombre of ["Ana", "Bruno", "Mario"]) assert.ok(!proyectado.includes(nombre), proyectado);
  } finally {
    await profesor.cierra();
    await aula.cierra();
  }
});

test("a pupil of Moodle's participants' list joins by name, and the grades go back by their e-mail address", salta,
     async () => {
  const lista = join(carpeta, "participantes.csv");
  writeFileSync(lista, "\uFEFFNombre;Apellido(s);Número de ID;Dirección de correo\nJosé;Pérez Gil;A01;jose@colegio.example\n");
  const almacen = join(carpeta, "moodle.sqlite");
  const aula = await abreAula("--lista", lista, "--resultados", almacen, "--clase", "2.º A");
  const jose = await pagina(aula.url);
  try {
    await entra(jose.pagina, "jose perez gil");
    await hastaUnaPregunta(jose.pagina);
    await jose.pagina.keyboard.press("Enter");
    let notas = "";
    await hasta(() => {
      try {
        notas = execFileSync(binario, ["--notas", "-", "--resultados", almacen], { encoding: "utf8", stdio: "pipe" });
      } catch {
        return false;
      }
      return true;
    }, "the answer is in the store");
    assert.match(notas, /^Dirección de correo,TRIVELMANDUSA_1 2\.º A\njose@colegio\.example,(0|100)\.0\n$/);
  } finally {
    await jose.cierra();
    await aula.cierra();
  }
});
