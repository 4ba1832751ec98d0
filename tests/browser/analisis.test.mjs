// The fixture class (tests/analisis/fixture_class.h, its figures worked out by hand there) on the teacher's
// page, in Chromium against the real server: the class's figures, each question's, sorting, the projector.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { abreAula, sinAula } from "./aula.mjs";
import { abreNavegador } from "./navegador.mjs";

const escritor = process.env.TRIVEL_CLASE_ANALISIS;
const razon = (await sinAula()) ?? (escritor ? null : "TRIVEL_CLASE_ANALISIS no dice dónde está write_fixture_class");
if (razon) console.log(`# pruebas del análisis omitidas: ${razon}`);

let navegador;
const carpeta = mkdtempSync(join(tmpdir(), "analisis-"));
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => {
  await navegador?.close();
  rmSync(carpeta, { recursive: true, force: true });
});

const nb = (texto) => texto.replaceAll("\u00A0", " ");

test("the teacher's page shows the fixture class's analysis, sorts it, and projects bars and warnings without names",
     { skip: razon || false }, async () => {
  const almacen = join(carpeta, "clase.sqlite");
  execFileSync(escritor, [almacen, "2.º B"]);
  // The fixture happened in 2025: kept however long ago that is.
  const aula = await abreAula("--resultados", almacen, "--clase", "2.º B", "--conservar", "9999");
  const contexto = await navegador.newContext();
  try {
    const p = await contexto.newPage();
    await p.goto(aula.profesor());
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
    await contexto.close();
    await aula.cierra();
  }
});
