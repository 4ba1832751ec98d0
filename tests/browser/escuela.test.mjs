// A school's classroom as the README sets it up: nginx in front of two classroom servers that keep one class
// in one PostgreSQL database. Pupils' pages through nginx land on both; a name in use on one server is
// refused on the other, and so is one expelled; the teacher's page on either server and the report show the
// whole class.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { after, before, test } from "node:test";
import { abreAula, binario, hasta, sinAula } from "./aula.mjs";
import { abreNginx, nginx } from "./escuela.mjs";
import { abreNavegador, conNombre } from "./navegador.mjs";

// The tests' throwaway PostgreSQL cluster (tests/pg/cluster): its folder and port.
const cluster = process.env.TRIVEL_PG_CLUSTER;
const razon = !existsSync(nginx)
  ? `falta nginx (${nginx}; apt-get install nginx, o tests/setup)`
  : !cluster
  ? "TRIVEL_PG_CLUSTER no dice dónde está el PostgreSQL de las pruebas"
  : await sinAula();
if (razon) console.log(`# pruebas de la escuela omitidas: ${razon}`);

let navegador;
let almacen;
const [carpeta, puerto] = cluster && !razon ? readFileSync(cluster, "utf8").split("\n") : [];
const base = `escuela_${process.pid}`;
const psql = (orden) =>
  execFileSync("psql", ["-X", "-q", `host=${carpeta} port=${puerto} user=postgres dbname=postgres`, "-c", orden]);
before(async () => {
  if (razon) return;
  psql(`CREATE DATABASE ${base}`);
  almacen = `postgresql://postgres@${encodeURIComponent(carpeta)}:${puerto}/${base}`;
  navegador = await abreNavegador();
});
after(async () => {
  await navegador?.close();
  if (almacen) psql(`DROP DATABASE ${base} WITH (FORCE)`);
});

const direccion = (aula) => new URL(aula.url).host;
const clase = "3.º B";

async function entra(url, nombre) {
  const contexto = await navegador.newContext();
  await conNombre(contexto, nombre);
  const pagina = await contexto.newPage();
  await pagina.goto(url);
  await pagina.keyboard.press("Enter");
  return { contexto, pagina };
}

const fila = (pagina, n, texto) =>
  pagina.waitForFunction(([n, t]) => document.querySelectorAll("#pantalla > .fila")[n].textContent.includes(t),
                         [n, texto], { timeout: 15000 });

// From the title, the Prehistory topic with its three questions skipped: a row of the report.
async function unTema(pagina) {
  await fila(pagina, 23, "Pulsar  letra 'c' para continuar...");
  await pagina.keyboard.press("c");
  await fila(pagina, 0, "EJERCICIOS DE TRIVELMANDUSA_1");
  await pagina.keyboard.press("1");
  await fila(pagina, 5, "1.Prehistoria");
  await pagina.keyboard.press("1");
  for (const siguiente of ["¿En qué período", "¿En qué comunidad autónoma", "¿Qué hecho marca el final"]) {
    await fila(pagina, 4, siguiente);
    await pagina.keyboard.press("Escape");
  }
  await fila(pagina, 23, "FIN  DE  ESTE TEMA");
}

async function filasDelProfesor(aula) {
  const contexto = await navegador.newContext();
  const pagina = await contexto.newPage();
  await pagina.goto(aula.profesor());
  return {
    contexto,
    pagina,
    nombres: () => pagina.$$eval("#alumnos tbody tr", (filas) => filas.map((f) => f.dataset.nombre).sort()),
    // How many saw the first question: the summary counts the pupils of both servers.
    vistas: () => pagina.$eval("#preguntas tbody tr td:nth-child(3)", (celda) => celda.textContent).catch(() => ""),
  };
}

test("pupils through nginx land on both servers, and either teacher's page and the report show them all",
     { skip: razon || false }, async () => {
  // Every pupil comes through nginx from one address: the servers must not take them for one machine.
  const opciones = ["--resultados", almacen, "--clase", clase, "--limite", "sesiones-por-equipo=100",
                    "--limite", "sesiones=100"];
  const servidores = [await abreAula(...opciones), await abreAula(...opciones)];
  const proxy = await abreNginx(servidores.map(direccion));
  const contextos = [];
  const paginas = {};
  try {
    const nombres = ["Alumno 1", "Alumno 2", "Alumno 3", "Alumno 4"];
    for (const nombre of nombres) {
      const { contexto, pagina } = await entra(proxy.url, nombre);
      contextos.push(contexto);
      paginas[nombre] = pagina;
      await pagina.waitForSelector('#pantalla[data-estado="jugando"]', { timeout: 15000 });
      await unTema(pagina);
    }
    const enCada = () => servidores.map((s) => s.alumnos().length);
    await hasta(() => enCada().reduce((a, b) => a + b) === 4, `cuatro procesos de alumno: ${enCada()}`, 10000);
    assert.deepEqual(enCada(), [2, 2], "nginx reparte las sesiones entre los dos servidores");

    // The same name again, on each server in turn: refused by the one that has it and by the other.
    for (const servidor of servidores) {
      const { contexto, pagina } = await entra(servidor.url, "alumno 1");
      contextos.push(contexto);
      await pagina.waitForFunction(
        () => document.querySelector("#nombre-problema")?.textContent === "Ese nombre ya está en el aula.",
        null, { timeout: 15000 });
    }

    for (const servidor of servidores) {
      const profesor = await filasDelProfesor(servidor);
      contextos.push(profesor.contexto);
      await hasta(async () => (await profesor.nombres()).length === 4,
                  `la página del profesor de ${direccion(servidor)} muestra a los cuatro`, 5000);
      assert.deepEqual(await profesor.nombres(), nombres);
      await hasta(async () => (await profesor.vistas()) === "4",
                  `el resumen de ${direccion(servidor)} cuenta a los cuatro en la primera pregunta`, 5000);
    }
    // Expelled on the first server's page, whichever server has the pupil: the session ends, and the name is
    // refused through the other server as on one, and shown expelled on its page.
    const profesor = await filasDelProfesor(servidores[0]);
    contextos.push(profesor.contexto);
    profesor.pagina.once("dialog", (d) => d.accept());
    await profesor.pagina.getByRole("button", { name: "Expulsar a Alumno 2" }).click();
    await paginas["Alumno 2"].waitForSelector('#pantalla[data-estado="expulsado"]', { timeout: 15000 });
    const { contexto, pagina } = await entra(servidores[1].url, "ALUMNO 2");
    contextos.push(contexto);
    await pagina.waitForFunction(
      () => document.querySelector("#nombre-problema")?.textContent === "Ese nombre ya no puede entrar en esta clase.",
      null, { timeout: 15000 });
    const otro = await filasDelProfesor(servidores[1]);
    contextos.push(otro.contexto);
    await otro.pagina.waitForFunction(() =>
      document.querySelector('#alumnos tbody tr[data-nombre="Alumno 2"]')?.cells[1].textContent === "expulsado",
      null, { timeout: 5000 });

    const informe = execFileSync(binario, ["--informe", "-", "--resultados", almacen, "--clase", clase],
                                 { encoding: "utf8" });
    const filas = informe.split("\r\n").slice(1).filter(Boolean).map((f) => f.split(";")[0]).sort();
    assert.deepEqual(filas, nombres, "el informe trae un tema de cada uno");
  } finally {
    for (const contexto of contextos) await contexto.close();
    await proxy.cierra();
    for (const s of servidores) await s.cierra();
  }
});
