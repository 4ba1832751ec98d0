// The page against the real classroom server, each pupil on a quiz process of their own.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, test } from "node:test";
import { abreAula, hasta, sinAula } from "./aula.mjs";
import { abreNavegador, coloresDeFila, conNombre, textoDeFila } from "./navegador.mjs";

const razon = await sinAula();
if (razon) console.log(`# pruebas contra el aula omitidas: ${razon}`);

let navegador;
before(async () => {
  if (!razon) navegador = await abreNavegador();
});
after(async () => navegador?.close());

// A pupil's page; `fallidas` lists what the page asked for and did not get.
let alumnos = 0;
async function alumno(aula, nombre = `Alumno ${++alumnos}`) {
  const contexto = await navegador.newContext();
  await conNombre(contexto, nombre);
  const pagina = await contexto.newPage();
  const fallidas = [];
  pagina.on("response", (r) => r.status() >= 400 && fallidas.push(`${r.status()} ${r.url()}`));
  await pagina.goto(aula.url);
  return { pagina, fallidas, cierra: () => contexto.close() };
}

const lectorDice = (pagina, texto) =>
  pagina.waitForFunction((t) => document.querySelector("#lector").textContent === t, texto, { timeout: 15000 });

const fila = (pagina, n, texto) =>
  pagina.waitForFunction(([n, t]) => document.querySelectorAll("#pantalla > .fila")[n].textContent.includes(t),
                         [n, texto], { timeout: 15000 });
const estado = (pagina, e) => pagina.waitForSelector(`#pantalla[data-estado="${e}"]`, { timeout: 15000 });

async function empiezaHastaElTitulo(pagina) {
  await pagina.keyboard.press("Enter");
  await estado(pagina, "jugando");
  await fila(pagina, 23, "Pulsar  letra 'c' para continuar...");
}

test("a pupil plays a topic with a wrong answer and ends the quiz with Esc at the menu", { skip: razon || false },
     async () => {
  const aula = await abreAula();
  const { pagina, cierra } = await alumno(aula);
  try {
    await empiezaHastaElTitulo(pagina);
    const titulo = [];
    for (let f = 8; f <= 16; ++f) titulo.push((await textoDeFila(pagina, f)).slice(25, 53));
    assert.deepEqual(titulo, ["", "", "", "      TRIVELMANDUSA_1       ", "", "  Aprender jugando en casa  ", "", "",
                              ""].map((t) => t.padEnd(28)));
    for (let f = 8; f <= 16; ++f) {
      const colores = await coloresDeFila(pagina, f, 24, 30);
      assert.deepEqual(colores.slice(1, 29), Array(28).fill([14, 1]), `fila ${f + 1}`);
      assert.notDeepEqual(colores[0], [14, 1], `fila ${f + 1}, columna 25`);
    }

    await pagina.keyboard.press("c");
    await fila(pagina, 0, "EJERCICIOS DE TRIVELMANDUSA_1");
    await pagina.keyboard.press("1");
    await fila(pagina, 5, "1.Prehistoria");
    await pagina.keyboard.press("1");
    await fila(pagina, 4, "¿En qué período de la Prehistoria");
    const ayuda = "Utilice las flechas del cursor para elegir la respuesta. Esc para pasar pág.";
    const pregunta = `Pregunta: ¿En qué período de la Prehistoria apareció la agricultura? 1. En el Neolítico. ${ayuda}`;
    await lectorDice(pagina, `1.Prehistoria. ${pregunta}`);

    // The bar starts on the right answer; one step down and Enter is wrong, and beeps.
    await pagina.keyboard.press("ArrowDown");
    await lectorDice(pagina, "2. En el Paleolítico");
    await pagina.keyboard.press("Enter");
    await pagina.waitForFunction(() => window.__tonos.some((t) => t.hercios === 100 && t.ms === 50));
    await lectorDice(pagina, `Respuesta incorrecta. ${pregunta}`);

    for (const siguiente of ["¿En qué comunidad autónoma", "¿Qué hecho marca el final"]) {
      await pagina.keyboard.press("Escape");
      await fila(pagina, 4, siguiente);
    }
    await pagina.keyboard.press("Escape");
    await fila(pagina, 21, "1 errores  3 saltos de páginas");
    await fila(pagina, 23, "FIN  DE  ESTE TEMA");
    await pagina.keyboard.press("c");
    await fila(pagina, 0, "EJERCICIOS DE TRIVELMANDUSA_1");
    await pagina.keyboard.press("Escape");
    await estado(pagina, "terminado");
    assert.equal(await pagina.locator("#aviso-texto").textContent(), "Ha terminado el ejercicio.");
    await hasta(() => aula.alumnos().length === 0, "el proceso del alumno termina");
    await hasta(() => aula.estado().endsWith("terminadas: 1"), `la línea de estado: ${aula.estado()}`);

    await pagina.getByRole("button", { name: "Empezar de nuevo" }).click();
    await fila(pagina, 23, "Pulsar  letra 'c' para continuar...");
  } finally {
    await cierra();
    await aula.cierra();
  }
});

test("two pages play independent quizzes, and the quiz of one closed waits for it", { skip: razon || false }, async () => {
  const aula = await abreAula();
  const a = await alumno(aula);
  const b = await alumno(aula);
  try {
    await empiezaHastaElTitulo(a.pagina);
    await empiezaHastaElTitulo(b.pagina);
    await hasta(() => aula.alumnos().length === 2, "dos procesos de alumno");
    await a.pagina.keyboard.press("c");
    await fila(a.pagina, 0, "EJERCICIOS DE TRIVELMANDUSA_1");
    assert.match(await textoDeFila(b.pagina, 11), /TRIVELMANDUSA_1/);
    assert.doesNotMatch(await textoDeFila(b.pagina, 0), /EJERCICIOS/);
    await b.pagina.keyboard.press("c");
    await b.pagina.keyboard.press("3");
    await fila(b.pagina, 5, "1.Tecnología");
    assert.doesNotMatch(await textoDeFila(a.pagina, 5), /Tecnología/);

    // A page closed may be one reloaded: its quiz waits for it, and the other goes on.
    const antes = aula.alumnos().sort();
    await a.cierra();
    await hasta(() => aula.estado().startsWith("Alumnos conectados: 1"), "la página cerrada deja de estar conectada");
    assert.deepEqual(aula.alumnos().sort(), antes);
    await b.pagina.keyboard.press("ArrowDown");
    await b.pagina.waitForFunction(() => document.querySelector("#lector").textContent.includes("2.Naturaleza"));
  } finally {
    await b.cierra();
    await aula.cierra();
  }
});

test("past --maximo sessions the page says the room is full", { skip: razon || false }, async () => {
  const aula = await abreAula("--maximo", "1");
  const a = await alumno(aula);
  const b = await alumno(aula);
  try {
    await empiezaHastaElTitulo(a.pagina);
    await b.pagina.keyboard.press("Enter");
    await estado(b.pagina, "lleno");
    assert.equal(await b.pagina.locator("#aviso-texto").textContent(),
                 "El aula está llena: inténtelo dentro de un rato.");
    assert.equal(aula.alumnos().length, 1);
  } finally {
    await a.cierra();
    await b.cierra();
    await aula.cierra();
  }
});

test("a loaded bank's question is announced as the built-in ones are; the page has its title and every file",
     { skip: razon || false }, async () => {
  const carpeta = mkdtempSync(join(tmpdir(), "trivel-"));
  const banco = join(carpeta, "planetas.gift");
  writeFileSync(banco, "$CATEGORY: Ciencia/Planetas\n\n¿Cuál es el planeta rojo? {=Marte ~Venus ~Júpiter}\n");
  const aula = await abreAula("--preguntas", banco, "--sin-barajar");
  const { pagina, fallidas, cierra } = await alumno(aula);
  try {
    assert.equal(await pagina.title(), "Ejercicio de TRIVELMANDUSA_1 en el aula");
    await empiezaHastaElTitulo(pagina);
    await pagina.keyboard.press("c");
    await fila(pagina, 2, "1.Ciencia");
    await pagina.keyboard.press("1");
    await lectorDice(pagina, "1.Ciencia. 1.Planetas");
    await pagina.keyboard.press("1");
    await lectorDice(pagina, "1.Planetas. Pregunta: ¿Cuál es el planeta rojo? 1. Marte. Utilice las flechas del " +
                             "cursor para elegir la respuesta. Esc para pasar pág.");
    await pagina.keyboard.press("ArrowUp");
    await lectorDice(pagina, "3. Júpiter");
    assert.deepEqual(fallidas, []);
  } finally {
    await cierra();
    await aula.cierra();
    rmSync(carpeta, { recursive: true });
  }
});

test("a loaded bank's question drawn over one with more options shows only its own, in runs of --por-tema",
     { skip: razon || false }, async () => {
  const carpeta = mkdtempSync(join(tmpdir(), "trivel-"));
  const banco = join(carpeta, "mezcla.gift");
  writeFileSync(banco, "$CATEGORY: Mezcla\n\nCuatro opciones {=Uno ~Dos ~Tres ~Cuatro}\n\nDos opciones {T}\n\n" +
                       "Tres opciones {=Rojo ~Verde ~Azul}\n");
  const aula = await abreAula("--preguntas", banco, "--sin-barajar", "--por-tema", "2");
  const { pagina, fallidas, cierra } = await alumno(aula);
  const texto = (n) => pagina.evaluate((n) => document.querySelectorAll("#pantalla > .fila")[n].textContent, n);
  try {
    await empiezaHastaElTitulo(pagina);
    await pagina.keyboard.press("c");
    await pagina.keyboard.press("1");
    await pagina.keyboard.press("1");
    await fila(pagina, 15, "4. Cuatro");
    await pagina.keyboard.press("Escape");
    await fila(pagina, 4, "Dos opciones");
    await fila(pagina, 11, "2. Falso");
    for (const n of [13, 15, 17]) assert.match(await texto(n), /^ +║ +║ *$/, `row ${n + 1} blank`);
    await pagina.keyboard.press("Escape");
    await fila(pagina, 21, "0 errores  2 saltos de páginas");
    assert.deepEqual(fallidas, []);
  } finally {
    await cierra();
    await aula.cierra();
    rmSync(carpeta, { recursive: true });
  }
});
